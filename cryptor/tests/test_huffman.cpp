// HE3 compression: known blocks, decoding of odd and damaged blocks, round
// trips across the packing and polling boundaries, progress and cancel.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/following_decoder.h"
#include "core/huffman.h"
#include "core/operation_status.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cryptor::HuffmanDecode;
using cryptor::HuffmanEncode;

Bytes FromText(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Packs a string of '0'/'1' least significant bit first, as HE3 stores bits.
Bytes PackBits(std::string_view bits) {
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    }
    return out;
}

// An HE3 block put together field by field; entries are (value, code length).
Bytes MakeBlock(uint8_t checksum, int32_t n, int16_t k,
                const std::vector<std::pair<uint8_t, uint8_t>>& entries, std::string_view codeBits,
                std::string_view dataBits) {
    Bytes b = {0x48, 0x45, 0x33, 0x0D, checksum};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i)));
    b.push_back(static_cast<uint8_t>(k));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(k) >> 8));
    for (auto [value, length] : entries) {
        b.push_back(value);
        b.push_back(length);
    }
    const Bytes code = PackBits(codeBits), data = PackBits(dataBits);
    b.insert(b.end(), code.begin(), code.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes Cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

class HuffmanTest : public ::testing::Test {
protected:
    void SetUp() override {
        cryptor::ClearStatusHooks();
        cryptor::CancelRequested = 0;
        cryptor::LastProgress = 0;
        cryptor::ErrorNumber = 0;
    }
    void TearDown() override {
        cryptor::ClearStatusHooks();
        cryptor::CancelRequested = 0;
    }
};

// ---------------------------------------------------------------------------
// Encoding known inputs

TEST_F(HuffmanTest, EncodesKnownBlocks) {
    struct Case {
        const char* source;
        std::string input;
        Bytes block;
    };
    const Case cases[] = {
        {"worked example: empty input is a bare stored identification", "", {0x48, 0x45, 0x30, 0x0D}},
        {"worked example: one distinct value has an empty code, so it is stored",
         "aaaa",
         {0x48, 0x45, 0x30, 0x0D, 0x61, 0x61, 0x61, 0x61}},
        {"worked example: a b c, longer than its input",
         "abc",
         {0x48, 0x45, 0x33, 0x0D, 0x60, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x61, 0x02, 0x62, 0x02,
          0x63, 0x01, 0x0D, 0x0D}},
        {"edge case list: a b, codes a = 0, b = 1",
         "ab",
         {0x48, 0x45, 0x33, 0x0D, 0x03, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x61, 0x01, 0x62, 0x01,
          0x02, 0x02}},
        // Table from the edge case list (a = 0, r = 100, b = 101, c = 110, d = 111); code
        // bits, data bits and checksum worked out by hand from those codes.
        {"abracadabra, equal weights",
         "abracadabra",
         {0x48, 0x45, 0x33, 0x0D, 0x66, 0x0B, 0x00, 0x00, 0x00, 0x05, 0x00, 0x61, 0x01, 0x62,
          0x03, 0x63, 0x03, 0x64, 0x03, 0x72, 0x03, 0xBA, 0x07, 0x1A, 0x73, 0x0D}},
    };
    for (const Case& c : cases) {
        Bytes buffer = FromText(c.input);
        HuffmanEncode(buffer);
        EXPECT_EQ(buffer, c.block) << c.source;
        const std::string asText = cryptor::HuffmanEncodeString(c.input);
        EXPECT_EQ(Bytes(asText.begin(), asText.end()), c.block) << c.source << " (string form)";
    }
}

// Every value once: all weights tie, the merges pair neighbours, and the tree is
// complete with depth 8. A value's code is its bits from the highest down, so
// each packed code byte, and each data byte, is the value with its bits reversed.
TEST_F(HuffmanTest, EveryValueOnceGivesBitReversedCodes) {
    Bytes input(256);
    std::iota(input.begin(), input.end(), 0);
    auto reversed = [](int v) {
        int r = 0;
        for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1) << (7 - b);
        return static_cast<uint8_t>(r);
    };
    Bytes expected = {0x48, 0x45, 0x33, 0x0D, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01};
    for (int v = 0; v < 256; ++v) expected.insert(expected.end(), {static_cast<uint8_t>(v), 8});
    for (int pass = 0; pass < 2; ++pass) {
        for (int v = 0; v < 256; ++v) expected.push_back(reversed(v));
    }
    Bytes buffer = input;
    HuffmanEncode(buffer);
    EXPECT_EQ(buffer, expected);
}

// ---------------------------------------------------------------------------
// Decoding odd and damaged blocks

enum class Result { kBytes, kUnchanged, kFails };

struct OddCase {
    const char* what;
    Bytes block;
    Result result;
    std::string bytes = {};        // for kBytes
    bool checksumError = false;    // for kBytes
};

const Bytes kAbBlock = {0x48, 0x45, 0x33, 0x0D, 0x03, 0x02, 0x00, 0x00, 0x00,
                        0x02, 0x00, 0x61, 0x01, 0x62, 0x01, 0x02, 0x02};

std::vector<OddCase> OddCases() {
    auto with = [](Bytes b, size_t at, uint8_t value) {
        b[at] = value;
        return b;
    };
    auto tail = [](Bytes b, std::initializer_list<uint8_t> more) {
        b.insert(b.end(), more);
        return b;
    };
    return {
        // Identification
        {"stored block", {0x48, 0x45, 0x30, 0x0D, 0x00, 0xFF}, Result::kBytes, std::string("\0\xFF", 2)},
        {"stored block of only its identification", {0x48, 0x45, 0x30, 0x0D}, Result::kBytes, ""},
        {"first byte not H: read as HE3 all the same", with(kAbBlock, 0, 0x58), Result::kBytes, "ab"},
        {"no identification at all: read as HE3", with(with(kAbBlock, 0, 0), 1, 0), Result::kBytes, "ab"},
        {"H E 3 without CR: read as HE3", with(kAbBlock, 3, 0x0A), Result::kBytes, "ab"},
        {"H E 0 without CR is not a stored block", with(with(kAbBlock, 2, 0x30), 3, 0x0A),
         Result::kBytes, "ab"},
        {"H E 1 CR: unknown kind", with(kAbBlock, 2, 0x31), Result::kFails},
        {"shorter than the identification", {0x48, 0x45, 0x30}, Result::kFails},
        {"empty", {}, Result::kFails},
        // Header
        {"length 0 leaves the block as it is", MakeBlock(0x77, 0, -1, {}, "", "1111"), Result::kUnchanged},
        {"length 0 in a block that ends after it", Cut(MakeBlock(0, 0, 0, {}, "", ""), 9),
         Result::kUnchanged},
        {"negative length", MakeBlock(0x03, -2, 2, {{0x61, 1}, {0x62, 1}}, "01", "01"), Result::kFails},
        {"ends inside the length", Cut(kAbBlock, 7), Result::kFails},
        {"ends inside the count", Cut(kAbBlock, 10), Result::kFails},
        {"ends inside the table", Cut(kAbBlock, 14), Result::kFails},
        {"ends before the code bits", Cut(kAbBlock, 15), Result::kFails},
        // Table
        {"a later entry replaces an earlier one",
         MakeBlock(0x03, 2, 3, {{0x61, 5}, {0x62, 1}, {0x61, 1}}, "01", "01"), Result::kBytes, "ab"},
        {"an entry of length 0 takes the code away",
         MakeBlock(0x62, 1, 3, {{0x61, 1}, {0x62, 1}, {0x61, 0}}, "1", "1"), Result::kBytes, "b"},
        {"two values with one code: the higher value wins",
         MakeBlock(0x62, 1, 2, {{0x61, 1}, {0x62, 1}}, "00", "0"), Result::kBytes, "b"},
        {"a code that is the prefix of another always wins (a = 0, b = 01)",
         MakeBlock(0x61, 3, 2, {{0x61, 1}, {0x62, 2}}, "001", "000"), Result::kBytes, "aaa"},
        {"negative count reads no table; nothing to decode",
         MakeBlock(0x00, 5, -1, {}, "", ""), Result::kBytes, "", false},
        {"no codes but data", MakeBlock(0x00, 5, 0, {}, "", "0"), Result::kFails},
        // Data
        {"a step to a missing child (a = 0, b = 01, then 1)",
         MakeBlock(0x00, 2, 2, {{0x61, 1}, {0x62, 2}}, "001", "01"), Result::kFails},
        {"fill bits after the last byte are ignored, even undecodable ones",
         MakeBlock(0x61, 1, 2, {{0x61, 1}, {0x62, 2}}, "001", "01111111"), Result::kBytes, "a"},
        {"data ends before the length: shorter output, checksum happens to match",
         with(kAbBlock, 5, 20), Result::kBytes, "abaaaaaa"},
        {"data missing entirely: empty output, checksum error", Cut(kAbBlock, 16), Result::kBytes, "",
         true},
        {"changed checksum: bytes still returned with error 5", with(kAbBlock, 4, 0x00),
         Result::kBytes, "ab", true},
        {"bytes after the data are decoded as more data", tail(with(kAbBlock, 5, 10), {0x03}),
         Result::kBytes, "abaaaaaabb", false},
    };
}

TEST_F(HuffmanTest, DecodesOddAndDamagedBlocksAsTheFormatSays) {
    for (const OddCase& c : OddCases()) {
        cryptor::ErrorNumber = 0;
        Bytes buffer = c.block;
        std::optional<cryptor::HuffmanError> error;
        try {
            HuffmanDecode(buffer);
        } catch (const cryptor::HuffmanError& e) {
            error = e;
        }
        switch (c.result) {
            case Result::kBytes:
                EXPECT_FALSE(error) << c.what;
                EXPECT_EQ(buffer, FromText(c.bytes)) << c.what;
                EXPECT_EQ(cryptor::ErrorNumber, c.checksumError ? 5 : 0) << c.what;
                break;
            case Result::kUnchanged:
                EXPECT_FALSE(error) << c.what;
                EXPECT_EQ(buffer, c.block) << c.what;
                EXPECT_EQ(cryptor::ErrorNumber, 0) << c.what;
                break;
            case Result::kFails:
                ASSERT_TRUE(error) << c.what;
                EXPECT_EQ(error->source(), "HuffmanDecode()") << c.what;
                EXPECT_EQ(error->number(), -2147221504) << c.what;
                EXPECT_EQ(buffer, c.block) << c.what;
                EXPECT_EQ(cryptor::ErrorNumber, 0) << c.what;
                break;
        }
    }
}

TEST_F(HuffmanTest, UnknownIdentificationCarriesTheFormatsMessage) {
    for (uint8_t kind : {0x31, 0x5A, 0x00}) {
        Bytes buffer = {0x48, 0x45, kind, 0x0D, 0x61, 0x62};
        try {
            HuffmanDecode(buffer);
            ADD_FAILURE() << "no failure for kind " << int(kind);
        } catch (const cryptor::HuffmanError& e) {
            EXPECT_STREQ(e.what(),
                         "The data either was not compressed with HE3 or is corrupt "
                         "(identification string not found)");
            EXPECT_EQ(e.source(), "HuffmanDecode()");
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040000u));
        }
        EXPECT_EQ(buffer, Bytes({0x48, 0x45, kind, 0x0D, 0x61, 0x62}));
    }
}

// The rebuilt tree has room for 512 nodes. Two 255-bit codes, all zeros and all
// ones, take 510 besides the root; one more node fits, two do not.
TEST_F(HuffmanTest, CodeTableNeedingMoreThan512NodesFails) {
    const std::string zeros(255, '0'), ones(255, '1');
    struct Case {
        const char* what;
        uint8_t thirdLength;
        std::string thirdCode;
        bool fails;
    };
    const Case cases[] = {
        {"third code adds the 512th node", 2, "01", false},
        {"third code would need a 513th node", 3, "010", true},
    };
    for (const Case& c : cases) {
        // Values 1 and 2 get the long codes, value 3 the short one; data: value 3.
        Bytes block = MakeBlock(0x03, 1, 3, {{1, 255}, {2, 255}, {3, c.thirdLength}},
                                zeros + ones + c.thirdCode, c.thirdCode);
        const Bytes original = block;
        bool failed = false;
        try {
            HuffmanDecode(block);
        } catch (const cryptor::HuffmanError&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails) << c.what;
        EXPECT_EQ(block, c.fails ? original : Bytes{3}) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Round trips

Bytes TextLike(size_t size, uint32_t seed) {
    static const std::string words[] = {"the ", "cipher ", "and ", "of ", "message ", "a ",
                                        "Corvane ", "key, ", "file.\r\n", "to ", "with ", "42 "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const std::string& w = words[rng() % std::size(words)];
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(size);
    return out;
}

Bytes Random(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Sizes around the bit packing (8 bytes per word), the encoder's poll steps
// (1000, 10000) and the decoder's switch from table to bit-by-bit near the end.
TEST_F(HuffmanTest, RestoresWhatItCompressed) {
    const size_t sizes[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 999, 1000, 1001, 9999, 10000, 10001, 70003};
    for (size_t size : sizes) {
        for (int kind = 0; kind < 3; ++kind) {
            const Bytes input = kind == 0   ? TextLike(size, static_cast<uint32_t>(size))
                                : kind == 1 ? Random(size, static_cast<uint32_t>(size))
                                            : Bytes(size, static_cast<uint8_t>(size));
            Bytes buffer = input;
            HuffmanEncode(buffer);
            if (kind == 2 || size == 1) {
                EXPECT_EQ(buffer[2], 0x30) << "one value is stored, size " << size;
            }
            cryptor::ErrorNumber = 0;
            HuffmanDecode(buffer);
            EXPECT_EQ(buffer, input) << "size " << size << " kind " << kind;
            EXPECT_EQ(cryptor::ErrorNumber, 0) << "size " << size << " kind " << kind;
        }
    }
}

TEST_F(HuffmanTest, StringFormsKeepEveryByte) {
    std::string all;
    for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
    all += std::string("\0\0\xFF\xFF zero and high bytes", 24);
    EXPECT_EQ(cryptor::HuffmanDecodeString(cryptor::HuffmanEncodeString(all)), all);
}

// ---------------------------------------------------------------------------
// Progress and cancel

struct PollRecorder {
    int calls = 0;
    int cancelAtCall = 0;  // 0: never
    std::vector<float> drawn;

    void Install() {
        cryptor::StatusHooks hooks;
        hooks.processEvents = [this] {
            if (++calls == cancelAtCall) cryptor::CancelRequested = -1;
        };
        hooks.drawProgress = [this](float p) { drawn.push_back(p); };
        cryptor::SetStatusHooks(std::move(hooks));
    }
};

// 25000 bytes: counting polls every 1000 (i / n x 3), checksum every 10000
// (i / n x 3 + 3), data every 10000 (i / n x 44 + 6); a value is drawn when
// its rounded percentage changes. Worked out by hand from those rules.
TEST_F(HuffmanTest, EncoderPollsAndDrawsItsBand) {
    PollRecorder rec;
    rec.Install();
    Bytes buffer = TextLike(25000, 1);
    HuffmanEncode(buffer);
    EXPECT_EQ(rec.calls, 25 + 3 + 3);
    EXPECT_EQ(rec.drawn, (std::vector<float>{1, 2, 3, 4, 5, 6, 24, 41}));
    EXPECT_EQ(cryptor::LastProgress, 41);
}

TEST_F(HuffmanTest, DecoderPollsFromItsDataAndChecksum) {
    Bytes buffer = TextLike(25000, 1);
    HuffmanEncode(buffer);
    const size_t blockSize = buffer.size();
    ASSERT_GT(blockSize, 10000u);
    ASSERT_LT(blockSize, 20000u);

    PollRecorder rec;
    rec.Install();
    HuffmanDecode(buffer);
    // One poll after block byte 10000, then the checksum at output 0, 10000, 20000.
    EXPECT_EQ(rec.calls, 1 + 3);
    const float afterData = std::nearbyint(10000.0 / static_cast<double>(blockSize) * 50 + 45);
    EXPECT_EQ(rec.drawn, (std::vector<float>{afterData, 50, 70, 90}));
}

TEST_F(HuffmanTest, CancelLeavesTheBufferUnchangedInEveryPass) {
    const Bytes input = TextLike(25000, 2);
    Bytes block = input;
    HuffmanEncode(block);

    struct Case {
        const char* pass;
        bool encode;
        int cancelAtCall;
    };
    const Case cases[] = {
        {"encoder: first count poll", true, 1},
        {"encoder: last count poll", true, 25},
        {"encoder: checksum", true, 27},
        {"encoder: first data poll", true, 29},
        {"encoder: last data poll", true, 31},
        {"decoder: data", false, 1},
        {"decoder: first checksum poll", false, 2},
        {"decoder: last checksum poll", false, 4},
    };
    for (const Case& c : cases) {
        cryptor::CancelRequested = 0;
        PollRecorder rec;
        rec.cancelAtCall = c.cancelAtCall;
        rec.Install();
        Bytes buffer = c.encode ? input : block;
        if (c.encode)
            HuffmanEncode(buffer);
        else
            HuffmanDecode(buffer);
        EXPECT_EQ(buffer, c.encode ? input : block) << c.pass;
        EXPECT_EQ(rec.calls, c.cancelAtCall) << c.pass << ": stops at the cancel";
        EXPECT_EQ(cryptor::CancelRequested, -1) << c.pass;
    }
}

// A cancel noticed at a poll point must win over a failure further on, also
// when the failing code began before the poll: the walk polls after every
// 10000th block byte, between two bits of that code.
TEST_F(HuffmanTest, CancelAtAPollPointComesBeforeAFailureInTheSameCode) {
    // Codes a = 00 and c = 1, so "01" leads to a missing child. One c shifts the
    // 2-bit a's to start on odd bits; the a that starts on the last bit of block
    // byte 19999 (position 20000) ends with the first bit of the next byte, a 1.
    Bytes block = MakeBlock(0x00, 1 << 30, 2, {{0x61, 2}, {0x63, 1}}, "001", "1");
    ASSERT_EQ(block.size(), 17u);
    block.resize(20000, 0x00);
    block.push_back(0x01);
    for (bool cancel : {false, true}) {
        cryptor::CancelRequested = 0;
        PollRecorder rec;
        rec.cancelAtCall = cancel ? 2 : 0;
        rec.Install();
        Bytes buffer = block;
        bool failed = false;
        try {
            HuffmanDecode(buffer);
        } catch (const cryptor::HuffmanError&) {
            failed = true;
        }
        EXPECT_EQ(failed, !cancel);
        EXPECT_EQ(rec.calls, 2) << "polls after block positions 10000 and 20000";
        EXPECT_EQ(buffer, block);
    }
}

// ---------------------------------------------------------------------------
// Decoding while the block is still being produced

// Values with Fibonacci counts: codes of up to two dozen bits, longer than the
// decoder's table look-up, so that codes straddle its poll points.
Bytes LongCodes(uint32_t seed) {
    Bytes out;
    uint32_t a = 1, b = 1;
    for (uint8_t v = 0; v < 24; ++v) {
        out.insert(out.end(), a, static_cast<uint8_t>(v * 7 + 1));
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    std::shuffle(out.begin(), out.end(), std::mt19937(seed));
    return out;
}

// Decodes `block` as a following decode would, but every byte the decoder has
// not yet been promised holds the complement of its real value, so reading
// ahead of the producer cannot go unnoticed.
cryptor::FollowedDecode DecodeRevealing(const Bytes& block, std::vector<size_t>* asked = nullptr) {
    Bytes visible(block.size());
    for (size_t i = 0; i < block.size(); ++i) visible[i] = static_cast<uint8_t>(~block[i]);
    size_t shown = 0;
    return cryptor::HuffmanDecodeFollowing(visible.data(), visible.size(), [&](size_t n) {
        EXPECT_LE(n, block.size());
        if (asked) asked->push_back(n);
        for (; shown < n; ++shown) visible[shown] = block[shown];
        return true;
    });
}

// Whatever HuffmanDecode makes of a block, a following decode of a block it
// takes must make too: the same bytes, checksum verdict and failures.
void ExpectSameAsWholeDecode(const Bytes& block, const std::string& what) {
    SCOPED_TRACE(what);
    const bool takes = block.size() >= 11 && block[0] == 0x48 && block[1] == 0x45 && block[2] == 0x33 &&
                       block[3] == 0x0D && static_cast<int32_t>(block[5] | block[6] << 8 | block[7] << 16 |
                                                                block[8] << 24) > 0;
    Bytes whole = block;
    cryptor::ErrorNumber = 0;
    bool wholeFailed = false;
    try {
        HuffmanDecode(whole);
    } catch (const cryptor::HuffmanError&) {
        wholeFailed = true;
    }
    const bool checksumError = cryptor::ErrorNumber == 5;
    cryptor::ErrorNumber = 0;
    try {
        const cryptor::FollowedDecode followed = DecodeRevealing(block);
        EXPECT_FALSE(wholeFailed && takes);
        EXPECT_EQ(followed.taken, takes);
        if (followed.taken) {
            EXPECT_FALSE(followed.stopped);
            EXPECT_TRUE(followed.bytes == whole);
            EXPECT_EQ(followed.checksumMatches, !checksumError);
        }
    } catch (const cryptor::HuffmanError& e) {
        EXPECT_TRUE(wholeFailed) << e.what();
        EXPECT_TRUE(takes);
    }
    EXPECT_EQ(cryptor::ErrorNumber, 0) << "a following decode touches no shared status";
}

TEST_F(HuffmanTest, FollowingDecodeReadsOnlyWhatItWasPromised) {
    for (const OddCase& c : OddCases()) ExpectSameAsWholeDecode(c.block, c.what);
    const struct {
        const char* what;
        Bytes input;
    } inputs[] = {
        {"text across many poll points", TextLike(250003, 11)},
        {"random bytes", Random(70001, 12)},
        {"codes longer than the table look-up", LongCodes(13)},
        {"two bytes", FromText("ab")},
    };
    for (const auto& in : inputs) {
        Bytes block = in.input;
        HuffmanEncode(block);
        ASSERT_EQ(block[2], 0x33) << in.what;
        ExpectSameAsWholeDecode(block, in.what);
        std::vector<size_t> asked;
        EXPECT_TRUE(DecodeRevealing(block, &asked).bytes == in.input) << in.what;
        // Promises are asked for in stretches, not byte by byte.
        EXPECT_LE(asked.size(), block.size() / 10000 + 5) << in.what;
        Bytes broken = block;
        broken[broken.size() / 2] ^= 0x10;
        ExpectSameAsWholeDecode(broken, std::string(in.what) + ", one bit flipped");
    }
}

TEST_F(HuffmanTest, FollowingDecoderOnItsOwnThreadKeepsPaceAndStops) {
    Bytes input = TextLike(300000, 21);
    Bytes block = input;
    HuffmanEncode(block);
    {
        // The producer hands the block over in the cipher pass's stretches.
        Bytes growing(block.size(), 0);
        cryptor::FollowingDecoder decoder(growing.data(), growing.size());
        for (size_t at = 0; at < block.size(); at += 5000) {
            const size_t end = std::min(block.size(), at + 5000);
            std::copy(block.begin() + at, block.begin() + end, growing.begin() + at);
            decoder.Publish(end);
        }
        while (!decoder.WaitFinished(std::chrono::milliseconds(100))) {
        }
        const cryptor::FollowedDecode result = decoder.TakeResult();
        EXPECT_TRUE(result.taken);
        EXPECT_TRUE(result.checksumMatches);
        EXPECT_TRUE(result.bytes == input);
        EXPECT_EQ(decoder.Fraction(), 1.0);
    }
    {
        // Half published, then given up: the decoder stops instead of waiting forever.
        cryptor::FollowingDecoder decoder(block.data(), block.size());
        decoder.Publish(block.size() / 2);
        decoder.Stop();
        while (!decoder.WaitFinished(std::chrono::milliseconds(100))) {
        }
        EXPECT_TRUE(decoder.TakeResult().stopped);
    }
    {
        // Damage thrown on the decoder's thread reaches the caller.
        Bytes damaged = block;
        damaged[9] = 0;  // no code table, yet data
        damaged[10] = 0;
        cryptor::FollowingDecoder decoder(damaged.data(), damaged.size());
        decoder.Publish(damaged.size());
        while (!decoder.WaitFinished(std::chrono::milliseconds(100))) {
        }
        EXPECT_THROW(decoder.TakeResult(), cryptor::HuffmanError);
    }
    // Destroyed with nothing published: must not hang.
    cryptor::FollowingDecoder idle(block.data(), block.size());
}

}  // namespace
