// The text crypto flow: round trips, the exact message layout, messages built
// outside the flow (as another program would make them), every error of the
// flow, and cancel, busy pointer and progress through the window hooks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/huffman.h"
#include "core/operation_status.h"
#include "core/text_bytes.h"
#include "core/text_crypto.h"
#include "operation_recorder.h"
#include "text_message_builder.h"

using namespace cryptor;
namespace tmb = text_message_builder;

namespace {

// A random text of `chars` characters drawn from `pool`, never starting or
// ending with a blank (the flow trims those).
std::string RandomText(std::mt19937& rng, size_t chars, const std::vector<std::string>& pool) {
    std::string s;
    for (size_t k = 0; k < chars; ++k) {
        const bool edge = k == 0 || k + 1 == chars;
        std::string c;
        do {
            c = pool[rng() % pool.size()];
        } while (edge && (c.front() == ' ' || c.front() == '\t' || c.front() == '\r' ||
                          c.front() == '\n' || c.back() == '\n'));
        s += c;
    }
    return s;
}

const std::vector<std::string> kAsciiPool = {"a",    "b",  "Z", "0", "9", " ",
                                             "\r\n", "\t", "!", "~", "="};
const std::vector<std::string> kCp1252Pool = {"a",
                                              "e",
                                              " ",
                                              "\xC3\xA9" /* é */,
                                              "\xE2\x82\xAC" /* € */,
                                              "\xC3\x9F" /* ß */,
                                              "\xE2\x80\x9C" /* “ */,
                                              "\n"};
const std::vector<std::string> kWorldPool = {"a",
                                             " ",
                                             "\xC3\xA9" /* é */,
                                             "\xCE\xA9" /* Ω */,
                                             "\xE4\xB8\xAD" /* 中 */,
                                             "\xF0\x9F\x94\x92" /* 🔒 */,
                                             "\xD0\x96" /* Ж */,
                                             "\n"};

class TextCryptoTest : public ::testing::Test, public cryptor::testing::OperationRecorder {
public:
    void InstallHooks(cryptor::testing::StatusHooks hooks) { SetStatusHooks(std::move(hooks)); }
    void PressCancel() { CancelRequested = -1; }
    void RemoveHooks() { ClearStatusHooks(); }

protected:
    void SetUp() override { ResetRecorder(); }
    void TearDown() override { ClearStatusHooks(); }

    // Encrypts, checks the result is a well-formed message, decrypts it.
    std::string RoundTrip(const std::string& text, const std::string& key, const std::string& pcc) {
        const std::string message = CryptText(text, key, pcc);
        EXPECT_EQ(ErrorNumber, 0) << ErrorMessage;
        EXPECT_EQ(ClassifyText(message), kArmouredMessage);
        const std::string back = CryptText(message, key, pcc);
        EXPECT_EQ(ErrorNumber, 0) << ErrorMessage;
        return back;
    }
};

TEST_F(TextCryptoTest, RoundTripsOverLengthsAndAlphabets) {
    std::mt19937 rng(99);
    const size_t lengths[] = {1, 2, 3, 59, 60, 61, 4999, 5000, 5001, 1 << 20};
    const std::vector<std::string>* pools[] = {&kAsciiPool, &kCp1252Pool, &kWorldPool};
    for (const auto* pool : pools) {
        for (size_t n : lengths) {
            SCOPED_TRACE(::testing::Message() << "length " << n << " pool " << (*pool)[3]);
            const std::string text = RandomText(rng, n, *pool);
            EXPECT_EQ(RoundTrip(text, "round trip key", "pcc"), text);
        }
    }
}

TEST_F(TextCryptoTest, EveryByteValueAndCharacterSurvives) {
    // All 256 byte texts' characters (controls, NUL, the five undefined
    // Windows-1252 positions), and characters outside Windows-1252.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string texts[] = {
        "<" + FromByteText(all) + ">",
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",  // Ελληνικά
        "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC",                  // 中文文本
        "\xF0\x9F\x98\x80 \xF0\x9F\x94\x91 emoji",                           // 😀 🔑 emoji
        "\xC3\x83\xC2\xA9",  // "Ã©": fits Windows-1252, whose bytes would read as UTF-8 "é"
        "caf\xC3\xA9 \xE2\x82\xAC \xCE\xA9",  // é € fit Windows-1252, Ω does not
    };
    for (const auto& text : texts)
        EXPECT_EQ(RoundTrip(text, "\xCE\xBA\xCE\xBB\xCE\xB5\xCE\xAF\xCE\xB4", "\xC3\xBC"), text);
}

// The message as another implementation must see it: marker lines, the empty
// second line, standard Base64 in lines of 60, and inside the enciphered block
// (opened here with the literal cipher) the prefix, the HE3 block of the
// text's byte text and the check pair.
TEST_F(TextCryptoTest, MessageLayoutIsExact) {
    struct Case {
        std::string text, key, pcc, keyBytes, pccBytes, textBytes;
    };
    const Case cases[] = {
        {"Hello, world!", "qt2719", "", "qt2719", "", "Hello, world!"},
        // Windows-1252 where every character fits: é is E9, € is 80, ü is FC.
        {"caf\xC3\xA9 \xE2\x82\xAC", "schl\xC3\xBCssel", "p\xC3\xBC", "schl\xFCssel", "p\xFC",
         "caf\xE9 \x80"},
        // UTF-8 otherwise, for the text and for the key.
        {"\xCE\xA9 and \xC3\xA9", "\xCE\xBA\xCE\xBB\xCE\xB5\xCE\xAF\xCE\xB4", "",
         "\xCE\xBA\xCE\xBB\xCE\xB5\xCE\xAF\xCE\xB4", "", "\xCE\xA9 and \xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string message = CryptText("  \r\n" + c.text + "\t\r\n", c.key, c.pcc);
        ASSERT_EQ(ErrorNumber, 0);
        ASSERT_EQ(message.substr(0, 33), tmb::kHead + "\r\n");
        ASSERT_EQ(message.substr(message.size() - 24), tmb::kTail);
        const std::string body = message.substr(33, message.size() - 33 - 24);

        const std::string block = Base64Decode(body);
        EXPECT_EQ(tmb::StripLineBreaks(body), tmb::StandardBase64(block));
        // Lines: CR LF after every 60 characters, the rest (the tail group) after.
        const std::string oneLine = tmb::StripLineBreaks(body);
        std::string rewrapped;
        for (size_t k = 0; k < oneLine.size(); k += 60) {
            rewrapped += oneLine.substr(k, 60);
            if (k + 60 <= oneLine.size() && (k + 60 < oneLine.size() || block.size() % 3 == 0))
                rewrapped += "\r\n";
        }
        EXPECT_EQ(body, rewrapped);

        const std::string plain = tmb::Decipher(c.keyBytes, c.pccBytes, block);
        const size_t n = static_cast<uint8_t>(plain[0]);
        ASSERT_GE(n, 32u);
        ASSERT_LE(n, 255u);
        ASSERT_GE(plain.size(), n + 2);
        EXPECT_EQ(plain[plain.size() - 2], plain[n - 2]);
        EXPECT_EQ(plain[plain.size() - 1], plain[n - 1]);
        EXPECT_EQ(plain.substr(n, plain.size() - n - 2), HuffmanEncodeString(c.textBytes));
    }
}

// Messages made outside the flow, with fixed prefixes: HE3 blocks written out
// byte by byte (the "abc" block is the one docs/cryptor-file-format.md shows),
// stored blocks, keys and PCCs in both byte forms.
TEST_F(TextCryptoTest, DecryptsMessagesBuiltElsewhere) {
    const std::string abcBlock = {'\x48', '\x45', '\x33', '\x0D', '\x60', '\x03', '\x00',
                                  '\x00', '\x00', '\x03', '\x00', '\x61', '\x02', '\x62',
                                  '\x02', '\x63', '\x01', '\x0D', '\x0D'};
    struct Case {
        const char* name;
        int prefixLength;
        std::string keyBytes, pccBytes, data;
        std::string key, pcc, expected;
    };
    const Case cases[] = {
        {"HE3 abc", 32, "abcde", "", abcBlock, "abcde", "", "abc"},
        {"stored", 255, "qt2719", "x", "HE0\rHello", "qt2719", "x", "Hello"},
        {"shortest prefix the reader takes", 2, "qt2719", "", "HE0\rHi", "qt2719", "", "Hi"},
        {"Windows-1252 text and key", 100,
         "schl\xFC"
         "ssel",
         "", "HE0\r\xE9t\xE9 \x80", "schl\xC3\xBCssel", "", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
        {"UTF-8 text and PCC", 77, "abcdef", "\xCE\xA9\xCE\xA9", "HE0\r\xCE\xA9 \xE4\xB8\xAD",
         "abcdef", "\xCE\xA9\xCE\xA9", "\xCE\xA9 \xE4\xB8\xAD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = tmb::Armour(
            tmb::Encipher(c.keyBytes, c.pccBytes, tmb::Frame(tmb::Prefix(c.prefixLength), c.data)));
        EXPECT_EQ(CryptText(message, c.key, c.pcc), c.expected);
        EXPECT_EQ(ErrorNumber, 0) << ErrorMessage;

        // Re-wrapped at 76 with indentation and LF line breaks, and surrounded by blanks.
        const std::string b64 = tmb::StripLineBreaks(message.substr(33, message.size() - 57));
        std::string rewrapped;
        for (size_t k = 0; k < b64.size(); k += 76)
            rewrapped += "    " + b64.substr(k, 76) + "\n";
        const std::string loose =
            " \t\r\n" + tmb::kHead + "\r\n" + rewrapped + tmb::kTail + "\r\n\r\n ";
        EXPECT_EQ(CryptText(loose, c.key, c.pcc), c.expected);
        EXPECT_EQ(ErrorNumber, 0) << ErrorMessage;
    }
}

TEST_F(TextCryptoTest, ErrorsLeaveTheTextAndSetTheirMessage) {
    const std::string abc = "HE3\r\x60\x03" + std::string(3, '\0') + "\x03" + std::string(1, '\0') +
                            "\x61\x02\x62\x02\x63\x01\x0D\x0D";
    auto built = [](const std::string& plainBlock, const std::string& key = "abcde") {
        return tmb::Armour(tmb::Encipher(key, "", plainBlock));
    };
    const std::string good = built(tmb::Frame(tmb::Prefix(40), abc));
    std::string flipped = good;
    flipped[40] = flipped[40] == 'A' ? 'B' : 'A';  // a Base64 character of the first line
    std::string badChecksum = abc;
    badChecksum[4] = '\x61';
    std::string badCheckPair = tmb::Frame(tmb::Prefix(40), abc);
    badCheckPair.back() ^= 1;

    struct Case {
        const char* name;
        std::string text, key, pcc;
        int error;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "abcde", "", 1, "Cannot continue without text (Error 1)"},
        {"only blanks", " \t\r\n \r\n", "abcde", "", 1, "Cannot continue without text (Error 1)"},
        {"short key", "hello", "abcd", "", 3, "Key too small/is repeating (Error 3)"},
        {"empty key", "hello", "", "", 3, "Key too small/is repeating (Error 3)"},
        {"repeating key", "hello", "xyzxyz", "", 3, "Key too small/is repeating (Error 3)"},
        {"key checked before the armour", tmb::kHead + "abc", "abab", "", 3,
         "Key too small/is repeating (Error 3)"},
        {"head without tail", tmb::kHead + "abc", "abcde", "", 30,
         "Crypto header or footer format incomplete/contains errors (Error 30)"},
        {"tail without head", "abc" + tmb::kTail, "abcde", "", 30,
         "Crypto header or footer format incomplete/contains errors (Error 30)"},
        {"second line not empty", tmb::kHead + "Version: 2\r\nQUJD" + tmb::kTail, "abcde", "", 10,
         "Crypto version unknown/contains errors (Error 10)"},
        {"wrong key", good, "abcdf", "", 33, "Failed decoding the text (Error 33)"},
        {"wrong PCC", good, "abcde", "p", 33, "Failed decoding the text (Error 33)"},
        {"changed character", flipped, "abcde", "", 33, "Failed decoding the text (Error 33)"},
        {"no Base64 at all", tmb::kHead + "\r\n!!!! ???" + tmb::kTail, "abcde", "", 33,
         "Failed decoding the text (Error 33)"},
        {"prefix length 1", built(std::string("\x01xyzw", 5)), "abcde", "", 33,
         "Failed decoding the text (Error 33)"},
        {"prefix length 0", built(std::string("\x00xyzw", 5)), "abcde", "", 33,
         "Failed decoding the text (Error 33)"},
        {"prefix longer than the block", built(tmb::Prefix(40).substr(0, 39)), "abcde", "", 33,
         "Failed decoding the text (Error 33)"},
        {"check pair differs", built(badCheckPair), "abcde", "", 33,
         "Failed decoding the text (Error 33)"},
        {"HE3 checksum differs", built(tmb::Frame(tmb::Prefix(40), badChecksum)), "abcde", "", 5,
         "Compression checksum error (Error 5)"},
        {"unknown compression", built(tmb::Frame(tmb::Prefix(40), "HE7\rabc")), "abcde", "", 33,
         "Failed decoding the text (Error 33)"},
        {"damaged HE3 block", built(tmb::Frame(tmb::Prefix(40), abc.substr(0, 12))), "abcde", "",
         33, "Failed decoding the text (Error 33)"},
        {"no compressed data", built(tmb::Frame(tmb::Prefix(40), "")), "abcde", "", 33,
         "Failed decoding the text (Error 33)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CryptText(c.text, c.key, c.pcc), c.text);
        EXPECT_EQ(ErrorNumber, c.error);
        EXPECT_EQ(ErrorMessage, c.message);
    }
    // The intact message, for contrast, decodes.
    EXPECT_EQ(CryptText(good, "abcde", ""), "abc");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(ErrorMessage, "");
}

TEST_F(TextCryptoTest, UndecodableContentIsExplained) {
    const std::string message =
        tmb::Armour(tmb::Encipher("abcde", "", tmb::Frame(tmb::Prefix(40), "HE7\rabc")));
    CryptText(message, "abcde", "");
    EXPECT_EQ(ErrorNumber, 33);
    EXPECT_FALSE(ErrorDetail.empty());
    // The next run starts clean.
    CryptText("plain", "abcde", "");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_TRUE(ErrorDetail.empty());
}

TEST_F(TextCryptoTest, ArmourLookalikesAreEncrypted) {
    const std::string lookalikes[] = {
        // head and tail but below 58 characters
        tmb::kHead + "ab" + tmb::kTail,
        // markers in the middle of a text
        "see: " + tmb::kHead + "\r\nQUJD" + tmb::kTail + " above",
    };
    for (const auto& text : lookalikes) {
        const std::string message = CryptText(text, "abcde", "");
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_EQ(ClassifyText(message), kArmouredMessage);
        EXPECT_EQ(CryptText(message, "abcde", ""), text);
    }
}

// A message whose CR LF line ends became LF on the way (a mail pipe) is still
// the message: it is decrypted, or refused as one, never encrypted again.
TEST_F(TextCryptoTest, MessagesWithLfLineEndsAreStillMessages) {
    const std::string message = CryptText("a letter\r\nin two lines", "abcde", "");
    ASSERT_EQ(ErrorNumber, 0);
    std::string lf;
    for (char c : message)
        if (c != '\r') lf += c;
    EXPECT_EQ(CryptText(lf, "abcde", ""), "a letter\r\nin two lines");
    EXPECT_EQ(ErrorNumber, 0);
    CryptText(lf, "other key", "");
    EXPECT_EQ(ErrorNumber, 33);
    CryptText("--- BEGIN ENCRYPT MESSAGE ---\n\nQUJDREVG\n--- END OF MESSAGE ---", "abcde", "");
    EXPECT_EQ(ErrorNumber, 33);
}

TEST_F(TextCryptoTest, ClassifyTextTable) {
    const std::string body = "\r\nQUJD";  // empty second line, then Base64
    struct Row {
        std::string text;
        int kind;
    };
    const Row rows[] = {
        {"plain", kPlainText},
        {tmb::kHead + body + tmb::kTail, kArmouredMessage},      // 61 characters
        {tmb::kHead + "\r\nQ" + tmb::kTail, kArmouredMessage},   // 58, the shortest
        {tmb::kHead + "\r\n" + tmb::kTail, kPlainText},          // 57
        {tmb::kHead + "\xE2\x82\xAC" + tmb::kTail, kPlainText},  // "€": 58 bytes, 56 characters
        {tmb::kHead + "x\r\nQUJD" + tmb::kTail, kUnknownVersion},
        {tmb::kHead + "QUJDQUJD" + tmb::kTail, kUnknownVersion},
        {tmb::kHead + body, kIncompleteArmour},
        {body + tmb::kTail, kIncompleteArmour},
        {"--- begin encrypt message ---\r\n" + body + tmb::kTail,
         kIncompleteArmour},  // case-sensitive
    };
    for (const auto& row : rows)
        EXPECT_EQ(ClassifyText(row.text), row.kind) << row.text;
}

TEST_F(TextCryptoTest, TrimBlanksTable) {
    const std::pair<std::string, std::string> rows[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"a", "a"},
        {"\r\n a b \t", "a b"},
        {"\va\f", "\va\f"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break spaces are not blanks here
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(TrimBlanks(in), out);
}

TEST_F(TextCryptoTest, SameTextTwiceGivesDifferentMessages) {
    const std::string a = CryptText("the same text", "abcde", "");
    const std::string b = CryptText("the same text", "abcde", "");
    EXPECT_NE(a, b);
    EXPECT_EQ(CryptText(a, "abcde", ""), "the same text");
    EXPECT_EQ(CryptText(b, "abcde", ""), "the same text");
}

// Enciphered blocks of 45 k bytes fill k whole lines, and the armour's own
// CR LF then leaves an empty line before the last line; a block of 70 bytes
// gives lines of 60 and 36 characters, the second ending in "==". The prefix
// length is random, so the text is encrypted until the block has the size.
TEST_F(TextCryptoTest, BodyLinesFollowTheBlockSize) {
    const std::string text = "line rule";  // stored block: 4 + 9 bytes
    const size_t data = HuffmanEncodeString(text).size();
    bool sawFullLines = false, sawSeventy = false;
    for (int attempt = 0; attempt < 20000 && !(sawFullLines && sawSeventy); ++attempt) {
        const std::string message = CryptText(text, "abcde", "");
        const std::string body = message.substr(33, message.size() - 57);
        const size_t blockSize = Base64Decode(body).size();
        ASSERT_GE(blockSize, 32 + data + 2);
        if (blockSize % 45 == 0) {
            sawFullLines = true;
            EXPECT_EQ(message.substr(message.size() - 26), "\r\n\r\n--- END OF MESSAGE ---");
            EXPECT_EQ(body.size(), blockSize / 45 * 62);
        }
        if (blockSize == 70) {
            sawSeventy = true;
            ASSERT_EQ(body.size(), 60 + 2 + 36u);
            EXPECT_EQ(body.substr(60, 2), "\r\n");
            EXPECT_EQ(body.substr(body.size() - 2), "==");
        }
    }
    EXPECT_TRUE(sawFullLines);
    EXPECT_TRUE(sawSeventy);
}

// --- Window hooks: cancel, busy pointer, progress ------------------------------

struct HookLog {
    std::vector<float> draws;
    std::vector<bool> busy;
    int polls = 0;
    int cancelAtPoll = -1;
    void Install(TextCryptoTest& test) {
        cryptor::testing::StatusHooks hooks;
        hooks.processEvents = [this, &test] {
            if (++polls == cancelAtPoll)
                test.PressCancel();
        };
        hooks.drawProgress = [this](float p) { draws.push_back(p); };
        hooks.setBusy = [this](bool b) { busy.push_back(b); };
        test.InstallHooks(hooks);
    }
};

TEST_F(TextCryptoTest, HooksSeeBusyPointerProgressAndFinalClear) {
    std::mt19937 rng(5);
    const std::string text = RandomText(rng, 100000, kAsciiPool);
    HookLog log;
    log.Install(*this);
    const std::string message = CryptText(text, "abcde", "");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(log.busy, std::vector<bool>({true, false}));
    ASSERT_FALSE(log.draws.empty());
    EXPECT_EQ(log.draws.back(), 0.0f);
    EXPECT_GE(*std::max_element(log.draws.begin(), log.draws.end()), 99.0f);
    for (float p : log.draws)
        EXPECT_LE(p, 100.0f);

    log.draws.clear();
    log.busy.clear();
    EXPECT_EQ(CryptText(message, "abcde", ""), text);
    EXPECT_EQ(log.busy, std::vector<bool>({true, false}));
    EXPECT_EQ(log.draws.back(), 0.0f);
    for (float p : log.draws)
        EXPECT_LE(p, 100.0f);
}

TEST_F(TextCryptoTest, CancelAtAnyPollPointLeavesTheText) {
    std::mt19937 rng(6);
    const std::string text = RandomText(rng, 200000, kAsciiPool);
    const std::string message = CryptText(text, "abcde", "");
    ASSERT_EQ(ErrorNumber, 0);

    // Count the poll points of a whole run in each direction, then cancel at
    // the first, one in the middle (compression or cipher) and the last.
    for (const bool encrypting : {true, false}) {
        const std::string& input = encrypting ? text : message;
        HookLog count;
        count.Install(*this);
        CryptText(input, "abcde", "");
        ASSERT_EQ(ErrorNumber, 0);
        ASSERT_GT(count.polls, 4);
        for (const int at : {1, count.polls / 3, count.polls / 2, count.polls}) {
            SCOPED_TRACE(::testing::Message()
                         << (encrypting ? "encrypt" : "decrypt") << " poll " << at);
            HookLog log;
            log.cancelAtPoll = at;
            log.Install(*this);
            EXPECT_EQ(CryptText(input, "abcde", ""), input);
            EXPECT_EQ(ErrorNumber, encrypting ? 11 : 21);
            EXPECT_EQ(ErrorMessage, encrypting ? "Encoding has been aborted by user"
                                               : "Decoding has been aborted by user");
            EXPECT_EQ(log.polls, at);  // nothing polls after the cancel
            EXPECT_EQ(log.busy, std::vector<bool>({true, false}));
            EXPECT_EQ(log.draws.back(), 0.0f);
        }
    }
    // A new run resets the cancel flag.
    ClearStatusHooks();
    EXPECT_EQ(CryptText(message, "abcde", ""), text);
    EXPECT_EQ(ErrorNumber, 0);
}

}  // namespace
