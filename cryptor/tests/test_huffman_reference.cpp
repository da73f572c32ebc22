// The fast HE3 coder against the literal one in huffman_reference.h, over
// many generated inputs and damaged blocks: same bytes out, same failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/he3_stream.h"
#include "core/huffman.h"
#include "core/operation_status.h"
#include "huffman_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

class HuffmanAgainstReference : public ::testing::Test {
protected:

    // Decodes with the fast coder and checks buffer, failure and checksum flag
    // against the reference.
    struct Tally {
        int failed = 0, checksumErrors = 0, decoded = 0;
    };
    static void ExpectSameDecoding(const Bytes& block, const std::string& label, Tally* tally = nullptr) {
        const he3_reference::DecodeOutcome expected = he3_reference::Decode(block);
        int polls = 0;
        cryptor::OperationContext context;
        context.processEvents = [&polls] { ++polls; };
        if (tally) {
            tally->failed += expected.failed;
            tally->checksumErrors += expected.checksumError;
            tally->decoded += !expected.failed && !expected.checksumError;
        }
        Bytes buffer = block;
        bool failed = false;
        cryptor::He3DecodeResult result;
        try {
            result = cryptor::HuffmanDecode(buffer, &context);
        } catch (const cryptor::HuffmanError&) {
            failed = true;
        }
        ASSERT_EQ(failed, expected.failed) << label;
        ASSERT_EQ(buffer, expected.buffer) << label;
        ASSERT_EQ(!result.checksumMatches, expected.checksumError) << label;
        ASSERT_EQ(polls, expected.polls) << label;

        // The file flow's decoder, fed in pieces, reaches the same verdicts.
        Bytes streamed;
        cryptor::He3StreamDecoder decoder(block.size(), [&](const uint8_t* d, size_t n) {
            streamed.insert(streamed.end(), d, d + n);
        });
        bool streamFailed = false;
        try {
            for (size_t at = 0; at < block.size(); at += 997)
                decoder.Feed(block.data() + at, std::min<size_t>(997, block.size() - at));
            decoder.Finish();
        } catch (const cryptor::HuffmanError&) {
            streamFailed = true;
        }
        ASSERT_EQ(streamFailed, expected.failed) << label << " (streamed)";
        if (!streamFailed) {
            ASSERT_EQ(streamed, expected.buffer) << label << " (streamed)";
            if (!result.empty) {
                ASSERT_EQ(!decoder.ChecksumMatches(), expected.checksumError) << label;
            }
        }
    }
};

// Inputs drawn from several shapes of byte distribution: the tie-breaking of
// the merges and the code lengths differ between them.
Bytes MakeInput(std::mt19937& rng, int shape, size_t size) {
    Bytes out(size);
    switch (shape) {
        case 0: {  // uniform over a random alphabet of 1..256 values
            const int alphabet = std::uniform_int_distribution<int>(1, 256)(rng);
            const int base = std::uniform_int_distribution<int>(0, 255)(rng);
            std::uniform_int_distribution<int> pick(0, alphabet - 1);
            for (auto& b : out) b = static_cast<uint8_t>(base + pick(rng));
            break;
        }
        case 1: {  // geometric: a few common values and a long tail (deep trees)
            std::geometric_distribution<int> geo(std::uniform_real_distribution<double>(0.05, 0.7)(rng));
            const int base = std::uniform_int_distribution<int>(0, 255)(rng);
            for (auto& b : out) b = static_cast<uint8_t>(base + geo(rng));
            break;
        }
        case 2: {  // each value exactly the same number of times: ties everywhere
            const int alphabet = std::uniform_int_distribution<int>(2, 40)(rng);
            for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i % alphabet * 7);
            std::shuffle(out.begin(), out.end(), rng);
            break;
        }
        default: {  // counts from a handful of weights, so that many nodes weigh the same
            const int alphabet = std::uniform_int_distribution<int>(2, 256)(rng);
            std::vector<int> weights(alphabet);
            for (auto& w : weights) w = 1 << std::uniform_int_distribution<int>(0, 3)(rng);
            std::discrete_distribution<int> pick(weights.begin(), weights.end());
            for (auto& b : out) b = static_cast<uint8_t>(pick(rng));
            break;
        }
    }
    return out;
}

TEST_F(HuffmanAgainstReference, EncodesLikeTheLiteralCoderAndRestores) {
    std::mt19937 rng(20261216);
    for (int round = 0; round < 600; ++round) {
        const int shape = round % 4;
        const size_t size = round < 100 ? static_cast<size_t>(round % 25)
                                        : std::uniform_int_distribution<size_t>(1, 6000)(rng);
        const Bytes input = MakeInput(rng, shape, size);
        const std::string label = "round " + std::to_string(round) + ", shape " +
                                  std::to_string(shape) + ", size " + std::to_string(size);

        Bytes buffer = input;
        cryptor::HuffmanEncode(buffer);
        ASSERT_EQ(buffer, he3_reference::Encode(input)) << label;

        ExpectSameDecoding(buffer, label);
        ASSERT_TRUE(cryptor::HuffmanDecode(buffer).checksumMatches) << label;
        ASSERT_EQ(buffer, input) << label;
    }
}

// Counts along the Fibonacci numbers give the deepest tree for their total:
// codes far longer than the decoder's lookup width.
TEST_F(HuffmanAgainstReference, DeepTreesFromFibonacciCounts) {
    for (int values : {13, 20, 26}) {
        Bytes input;
        uint32_t a = 1, b = 1;
        for (int v = 0; v < values; ++v) {
            input.insert(input.end(), a, static_cast<uint8_t>(v * 9));
            const uint32_t next = a + b;
            a = b;
            b = next;
        }
        std::shuffle(input.begin(), input.end(), std::mt19937(values));

        Bytes buffer = input;
        cryptor::HuffmanEncode(buffer);
        ASSERT_EQ(buffer, he3_reference::Encode(input)) << values << " values";
        // The rarest value gets a code of values - 1 bits.
        ASSERT_EQ(buffer[11 + 1], values - 1) << values << " values";
        cryptor::HuffmanDecode(buffer);
        ASSERT_EQ(buffer, input) << values << " values";
    }
}

// Valid blocks with bytes changed, cut short or extended, headers with lying
// lengths and counts, and plain noise behind the HE3 identification.
TEST_F(HuffmanAgainstReference, DecodesDamagedBlocksLikeTheLiteralCoder) {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> byte(0, 255);
    Tally tally;
    for (int round = 0; round < 3000; ++round) {
        Bytes block;
        const int kind = round % 5;
        if (kind == 4) {
            block = {0x48, 0x45, 0x33, 0x0D};
            block.resize(std::uniform_int_distribution<size_t>(4, 80)(rng));
            for (size_t i = 4; i < block.size(); ++i) block[i] = static_cast<uint8_t>(byte(rng));
            // Mostly small counts and lengths, so that decoding gets past the header.
            if (block.size() > 10) {
                block[5] = static_cast<uint8_t>(byte(rng) % 40);
                block[6] = block[7] = block[8] = 0;
                block[9] = static_cast<uint8_t>(byte(rng) % 12);
                block[10] = round % 50 == 4 ? 0xFF : 0;
                for (size_t i = 12; i < std::min<size_t>(block.size(), 11 + 2 * block[9]); i += 2)
                    block[i] = static_cast<uint8_t>(1 + byte(rng) % 4);
            }
        } else {
            // Mostly short blocks (the tail path), some long enough for the table
            // path, a few across several poll points.
            const size_t largest = round % 50 == 0 ? 70000 : round % 3 == 0 ? 4000 : 300;
            const Bytes input =
                MakeInput(rng, round % 4, std::uniform_int_distribution<size_t>(2, largest)(rng));
            block = he3_reference::Encode(input);
            switch (kind) {
                case 0:  // a few bytes changed anywhere
                    for (int e = 0; e < 1 + round % 3; ++e)
                        block[std::uniform_int_distribution<size_t>(0, block.size() - 1)(rng)] =
                            static_cast<uint8_t>(byte(rng));
                    break;
                case 1:  // cut short
                    block.resize(std::uniform_int_distribution<size_t>(0, block.size() - 1)(rng));
                    break;
                case 2:  // a changed table length or count
                    if (block[2] == 0x33) {
                        const size_t entries = block[9];
                        block[std::uniform_int_distribution<size_t>(0, 1)(rng) ? 9 : 12 + 2 * (byte(rng) % entries)] =
                            static_cast<uint8_t>(byte(rng) % 16);
                    }
                    break;
                default:  // a lying length, larger or smaller
                    if (block.size() > 8) {
                        block[5] = static_cast<uint8_t>(byte(rng));
                        block[6] = static_cast<uint8_t>(byte(rng) % 4);
                        if (round % 7 == 3) block[8] = 0x7F;
                    }
                    break;
            }
        }
        ExpectSameDecoding(block, "round " + std::to_string(round), &tally);
    }
    // The generated blocks must reach every outcome, not just the header checks.
    EXPECT_GT(tally.failed, 300);
    EXPECT_GT(tally.checksumErrors, 300);
    EXPECT_GT(tally.decoded, 300);
}

// A block with the given code lengths (value, length) in ascending value
// order, canonical codes, and the data bits of `message` without the last
// `dropBits`; the header claims `n` bytes.
Bytes CraftedBlock(const std::vector<std::pair<uint8_t, uint8_t>>& lengths, const Bytes& message,
                   int32_t n, size_t dropBits = 0) {
    std::vector<std::pair<uint8_t, uint8_t>> order = lengths;
    std::sort(order.begin(), order.end(), [](auto a, auto b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    std::string codes[256];
    uint64_t code = 0;
    unsigned previous = order.front().second;
    for (auto [value, length] : order) {
        code <<= length - previous;
        previous = length;
        for (unsigned b = length; b-- > 0;)
            codes[value].push_back(code >> b & 1 ? '1' : '0');
        ++code;
    }
    std::string bits, data;
    for (auto [value, length] : lengths)
        bits += codes[value];
    for (uint8_t v : message)
        data += codes[v];
    data.resize(data.size() - std::min(data.size(), dropBits));

    uint8_t checksum = 0;
    for (uint8_t v : message)
        checksum ^= v;
    Bytes b = {0x48, 0x45, 0x33, 0x0D, checksum};
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i)));
    b.push_back(static_cast<uint8_t>(lengths.size()));
    b.push_back(static_cast<uint8_t>(lengths.size() >> 8));
    for (auto [value, length] : lengths) {
        b.push_back(value);
        b.push_back(length);
    }
    for (const std::string* part : {&bits, &data}) {
        Bytes packed((part->size() + 7) / 8, 0);
        for (size_t i = 0; i < part->size(); ++i)
            if ((*part)[i] == '1')
                packed[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        b.insert(b.end(), packed.begin(), packed.end());
    }
    return b;
}

// The decoder looks up a fixed number of bits at a time, up to three codes per
// look-up, and refills its bit window in rounds: code tables around those
// widths, messages around the round and refill sizes, a header claiming
// fewer bytes than the data hold (stopping inside a look-up's codes) or more
// (the data ending inside a code or between codes), and data running into a
// code the table lacks.
TEST_F(HuffmanAgainstReference, DecodesAcrossTheLookupAndWindowBoundaries) {
    using Lengths = std::vector<std::pair<uint8_t, uint8_t>>;
    const auto ladder = [](unsigned longest) {  // lengths 1, 2, ..., longest - 1, longest, longest
        Lengths l;
        for (unsigned i = 1; i <= longest; ++i)
            l.emplace_back(static_cast<uint8_t>(3 * i), static_cast<uint8_t>(i));
        l.emplace_back(static_cast<uint8_t>(3 * longest + 1), static_cast<uint8_t>(longest));
        std::sort(l.begin(), l.end());
        return l;
    };
    Lengths fourBits;
    for (unsigned v = 0; v < 16; ++v)
        fourBits.emplace_back(static_cast<uint8_t>(v * 16 + 5), uint8_t{4});
    Lengths twelveBits;  // 4096 values would not fit a byte: 255 codes of 12 bits, a gap left
    for (unsigned v = 0; v < 255; ++v)
        twelveBits.emplace_back(static_cast<uint8_t>(v), uint8_t{12});
    const struct {
        const char* what;
        Lengths lengths;
    } tables[] = {
        {"one value with a one-bit code", {{65, 1}}},
        {"one-bit and two-bit codes", {{7, 1}, {8, 2}, {9, 2}}},
        {"four-bit codes, three to a look-up", fourBits},
        {"codes as long as the look-up", ladder(12)},
        {"codes one bit longer than the look-up", ladder(13)},
        {"codes far longer than the look-up", ladder(30)},
        {"only twelve-bit codes, one missing", twelveBits},
    };
    std::mt19937 rng(1412);
    for (const auto& table : tables) {
        // Short codes drawn more often, as a coder would have made them, but
        // the longest often enough to matter.
        std::vector<double> weights;
        for (auto [value, length] : table.lengths)
            weights.push_back(std::ldexp(1.0, -static_cast<int>(std::min<uint8_t>(length, 6))));
        std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
        for (size_t size : {1, 2, 3, 4, 12, 13, 25, 64, 200, 4097, 30011}) {
            Bytes message(size);
            for (uint8_t& v : message)
                v = table.lengths[pick(rng)].first;
            const int32_t n = static_cast<int32_t>(size);
            const std::string label =
                std::string(table.what) + ", " + std::to_string(size) + " bytes";
            ExpectSameDecoding(CraftedBlock(table.lengths, message, n), label);
            for (int32_t fewer : {1, 2, 5})
                if (n > fewer)
                    ExpectSameDecoding(CraftedBlock(table.lengths, message, n - fewer),
                                       label + ", " + std::to_string(fewer) + " claimed less");
            // Announcing more than the data hold ends the data early; a cut
            // inside the last code ends it inside a code.
            ExpectSameDecoding(CraftedBlock(table.lengths, message, n + 7),
                               label + ", more claimed");
            const size_t longest =
                std::max_element(table.lengths.begin(), table.lengths.end(), [](auto x, auto y) {
                    return x.second < y.second;
                })->second;
            for (size_t cut : {size_t{1}, longest / 2 + 1, size_t{75}})
                ExpectSameDecoding(CraftedBlock(table.lengths, message, n, cut),
                                   label + ", " + std::to_string(cut) + " bits cut");
            // The data run into the code that the table lacks, if it lacks one.
            Bytes broken = CraftedBlock(table.lengths, message, n + 9);
            broken.insert(broken.end(), 3, 0xFF);
            ExpectSameDecoding(broken, label + ", then ones");
        }
    }
}

}  // namespace
