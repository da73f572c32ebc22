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

#include "core/he3_stream.h"
#include "core/huffman.h"
#include "core/operation_status.h"
#include "operation_recorder.h"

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

// The codecs run with an operation context wired to the hooks, as the text
// flow runs them; a checksum mismatch shows as error 5, as the flows report it.
class HuffmanTest : public ::testing::Test, public cryptor::testing::OperationRecorder {
public:
    void InstallHooks(cryptor::testing::StatusHooks hooks) { SetStatusHooks(std::move(hooks)); }
    void PressCancel() { CancelRequested = -1; }

protected:
    void SetUp() override { ResetRecorder(); }
    void TearDown() override { ResetRecorder(); }

    void HuffmanEncode(Bytes& buffer) {
        cryptor::OperationContext& context = Start();
        if (!cryptor::HuffmanEncode(buffer, &context)) CancelRequested = -1;
        LastProgress = context.lastPercent;
    }
    void HuffmanDecode(Bytes& buffer) {
        cryptor::OperationContext& context = Start();
        const cryptor::He3DecodeResult r = cryptor::HuffmanDecode(buffer, &context);
        if (r.cancelled) CancelRequested = -1;
        if (!r.checksumMatches) ErrorNumber = 5;
        LastProgress = context.lastPercent;
    }

private:
    // Keeps the last percentage, as the codecs themselves never reset it.
    cryptor::OperationContext& Start() {
        const int16_t last = LastProgress;
        const int16_t number = ErrorNumber;
        cryptor::OperationContext& context = Begin();
        context.lastPercent = last;
        LastProgress = last;
        ErrorNumber = number;
        return context;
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
        {"empty input is a bare stored identification", "", {0x48, 0x45, 0x30, 0x0D}},
        {"one distinct value has an empty code, so it is stored",
         "aaaa",
         {0x48, 0x45, 0x30, 0x0D, 0x61, 0x61, 0x61, 0x61}},
        {"a b c, longer than its input (docs/cryptor-file-format.md)",
         "abc",
         {0x48, 0x45, 0x33, 0x0D, 0x60, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x61, 0x02, 0x62, 0x02,
          0x63, 0x01, 0x0D, 0x0D}},
        {"a b, codes a = 0, b = 1",
         "ab",
         {0x48, 0x45, 0x33, 0x0D, 0x03, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x61, 0x01, 0x62, 0x01,
          0x02, 0x02}},
        // Codes a = 0, r = 100, b = 101, c = 110, d = 111; code bits, data bits and
        // checksum computed by hand from those codes.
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
        ErrorNumber = 0;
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
                EXPECT_EQ(ErrorNumber, c.checksumError ? 5 : 0) << c.what;
                break;
            case Result::kUnchanged:
                EXPECT_FALSE(error) << c.what;
                EXPECT_EQ(buffer, c.block) << c.what;
                EXPECT_EQ(ErrorNumber, 0) << c.what;
                break;
            case Result::kFails:
                ASSERT_TRUE(error) << c.what;
                EXPECT_EQ(error->source(), "HuffmanDecode()") << c.what;
                EXPECT_EQ(error->number(), -2147221504) << c.what;
                EXPECT_EQ(buffer, c.block) << c.what;
                EXPECT_EQ(ErrorNumber, 0) << c.what;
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
            ErrorNumber = 0;
            HuffmanDecode(buffer);
            EXPECT_EQ(buffer, input) << "size " << size << " kind " << kind;
            EXPECT_EQ(ErrorNumber, 0) << "size " << size << " kind " << kind;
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

    void Install(HuffmanTest& test) {
        cryptor::testing::StatusHooks hooks;
        hooks.processEvents = [this, &test] {
            if (++calls == cancelAtCall) test.PressCancel();
        };
        hooks.drawProgress = [this](float p) { drawn.push_back(p); };
        test.InstallHooks(std::move(hooks));
    }
};

// 25000 bytes: counting polls every 1000 (i / n x 3), checksum every 10000
// (i / n x 3 + 3), data every 10000 (i / n x 44 + 6); a value is drawn when
// its rounded percentage changes. Worked out by hand from those rules.
TEST_F(HuffmanTest, EncoderPollsAndDrawsItsBand) {
    PollRecorder rec;
    rec.Install(*this);
    Bytes buffer = TextLike(25000, 1);
    HuffmanEncode(buffer);
    EXPECT_EQ(rec.calls, 25 + 3 + 3);
    EXPECT_EQ(rec.drawn, (std::vector<float>{1, 2, 3, 4, 5, 6, 24, 41}));
    EXPECT_EQ(LastProgress, 41);
}

TEST_F(HuffmanTest, DecoderPollsFromItsDataAndChecksum) {
    Bytes buffer = TextLike(25000, 1);
    HuffmanEncode(buffer);
    const size_t blockSize = buffer.size();
    ASSERT_GT(blockSize, 10000u);
    ASSERT_LT(blockSize, 20000u);

    PollRecorder rec;
    rec.Install(*this);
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
        CancelRequested = 0;
        PollRecorder rec;
        rec.cancelAtCall = c.cancelAtCall;
        rec.Install(*this);
        Bytes buffer = c.encode ? input : block;
        if (c.encode)
            HuffmanEncode(buffer);
        else
            HuffmanDecode(buffer);
        EXPECT_EQ(buffer, c.encode ? input : block) << c.pass;
        EXPECT_EQ(rec.calls, c.cancelAtCall) << c.pass << ": stops at the cancel";
        EXPECT_EQ(CancelRequested, -1) << c.pass;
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
        CancelRequested = 0;
        PollRecorder rec;
        rec.cancelAtCall = cancel ? 2 : 0;
        rec.Install(*this);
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

// What HuffmanDecode makes of a block, whole.
struct WholeDecode {
    bool failed = false;
    bool empty = false;
    bool checksumMatches = true;
    Bytes bytes;
};
WholeDecode DecodeWhole(const Bytes& block) {
    WholeDecode w;
    w.bytes = block;
    try {
        const cryptor::He3DecodeResult r = cryptor::HuffmanDecode(w.bytes);
        w.empty = r.empty;
        w.checksumMatches = r.checksumMatches;
    } catch (const cryptor::HuffmanError&) {
        w.failed = true;
    }
    return w;
}

// Whatever HuffmanDecode makes of a block, the streamed decoder fed in pieces
// of `piece` bytes makes too: the same bytes (the block itself for one that
// claims no bytes), checksum verdict and failures.
void ExpectStreamAgrees(const Bytes& block, size_t piece, const std::string& what) {
    SCOPED_TRACE(what + ", pieces of " + std::to_string(piece));
    const WholeDecode whole = DecodeWhole(block);
    Bytes out;
    cryptor::He3StreamDecoder decoder(block.size(), [&](const uint8_t* d, size_t n) {
        out.insert(out.end(), d, d + n);
    });
    bool failed = false;
    try {
        for (size_t at = 0; at < block.size(); at += piece)
            decoder.Feed(block.data() + at, std::min(piece, block.size() - at));
        decoder.Finish();
    } catch (const cryptor::HuffmanError&) {
        failed = true;
    }
    ASSERT_EQ(failed, whole.failed);
    if (failed) return;
    EXPECT_TRUE(out == whole.bytes);
    if (!whole.empty) {
        EXPECT_EQ(decoder.ChecksumMatches(), whole.checksumMatches);
    }
    EXPECT_EQ(decoder.Fed(), block.size());
}

// Every block the whole-buffer encoder makes, the streamed one makes from the
// same input in pieces.
Bytes EncodeStreamed(const Bytes& input, size_t piece) {
    cryptor::He3Counts counts;
    for (size_t at = 0; at < input.size(); at += piece)
        counts.Add(input.data() + at, std::min(piece, input.size() - at));
    cryptor::He3StreamEncoder encoder(counts);
    Bytes block = encoder.Head();
    for (size_t at = 0; at < input.size(); at += piece)
        encoder.Code(input.data() + at, std::min(piece, input.size() - at), block);
    encoder.Finish(block);
    return block;
}

const size_t kPieces[] = {1, 3, 64, 4093, 1 << 20};

TEST_F(HuffmanTest, StreamedDecodeAgreesWithTheWholeBlock) {
    for (const OddCase& c : OddCases())
        for (size_t piece : kPieces) ExpectStreamAgrees(c.block, piece, c.what);
    const struct {
        const char* what;
        Bytes input;
    } inputs[] = {
        {"text across many pieces and output flushes", TextLike(700001, 11)},
        {"random bytes", Random(70001, 12)},
        {"codes longer than the table look-up", LongCodes(13)},
        {"two bytes", FromText("ab")},
    };
    for (const auto& in : inputs) {
        Bytes block = in.input;
        cryptor::HuffmanEncode(block);
        ASSERT_EQ(block[2], 0x33) << in.what;
        Bytes broken = block;
        broken[broken.size() / 2] ^= 0x10;
        for (size_t piece : kPieces) {
            ExpectStreamAgrees(block, piece, in.what);
            ExpectStreamAgrees(broken, piece, std::string(in.what) + ", one bit flipped");
            ExpectStreamAgrees(Bytes(block.begin(), block.end() - 3), piece,
                               std::string(in.what) + ", cut short");
        }
    }
}

TEST_F(HuffmanTest, StreamedEncodeMakesTheSameBlock) {
    const Bytes inputs[] = {
        FromText("abc"),         FromText("aaaa"),    Bytes{},
        TextLike(250003, 31),    Random(70001, 32),   LongCodes(33),
        Bytes(5000, 0x41),       Random(3, 34),
    };
    for (const Bytes& input : inputs) {
        Bytes whole = input;
        cryptor::HuffmanEncode(whole);
        for (size_t piece : kPieces) EXPECT_TRUE(EncodeStreamed(input, piece) == whole) << input.size();
    }
    // An input too long for the length field is stored, without a first pass.
    const cryptor::He3StreamEncoder huge(cryptor::He3Counts::Uncounted(uint64_t{1} << 31));
    EXPECT_TRUE(huge.Stored());
    EXPECT_EQ(huge.Head(), (Bytes{0x48, 0x45, 0x30, 0x0D}));
}

TEST_F(HuffmanTest, StreamedEncodeRefusesAnInputThatChangedAfterCounting) {
    const Bytes input = TextLike(20000, 41);
    cryptor::He3Counts counts;
    counts.Add(input.data(), input.size());
    {
        cryptor::He3StreamEncoder encoder(counts);
        Bytes out;
        Bytes other = input;
        other[100] = 0xFF;  // a value the counts never saw: it has no code
        EXPECT_THROW(encoder.Code(other.data(), other.size(), out), std::runtime_error);
    }
    {
        cryptor::He3StreamEncoder encoder(counts);
        Bytes out;
        encoder.Code(input.data(), input.size() - 1, out);
        EXPECT_THROW(encoder.Finish(out), std::runtime_error) << "one byte short";
    }
    {
        cryptor::He3StreamEncoder encoder(counts);
        Bytes out;
        Bytes swapped = input;
        std::swap(swapped[0], swapped[1]);  // same counts, same checksum: still a valid block
        encoder.Code(swapped.data(), swapped.size(), out);
        EXPECT_NO_THROW(encoder.Finish(out));
    }
}

}  // namespace
