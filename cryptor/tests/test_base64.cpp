// Base64: standard values, the line layout, "=" and skipped characters in the
// decoder, and round trips over every length near the group and line sizes.

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <random>
#include <string>

#include "core/base64.h"

namespace {

using cryptor::Base64Decode;
using cryptor::Base64Encode;

std::string WithoutLineBreaks(std::string s) {
    std::erase(s, '\r');
    std::erase(s, '\n');
    return s;
}

std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(rng());
    return out;
}

// Qt's codec, an independent implementation of standard Base64, as the reference.
std::string Standard(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

TEST(Base64, EncodesTheStandardTestVectors) {
    // RFC 4648, section 10.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64Encode(plain, 60), encoded) << plain;
        EXPECT_EQ(Base64Decode(encoded), plain) << encoded;
    }
}

TEST(Base64, MatchesStandardBase64ApartFromLineBreaks) {
    std::string all;
    for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
    for (size_t size : {0, 1, 2, 3, 44, 45, 46, 47, 89, 90, 91, 1000}) {
        const std::string bytes = RandomBytes(size, static_cast<uint32_t>(size));
        EXPECT_EQ(WithoutLineBreaks(Base64Encode(bytes, 60)), Standard(bytes)) << size;
    }
    EXPECT_EQ(WithoutLineBreaks(Base64Encode(all, 60)), Standard(all));
}

// Lines hold the smallest multiple of 4 characters that is at least the line
// length (10 at least) and end with CR LF, also after the last full group; the
// tail follows without a break.
TEST(Base64, BreaksLinesAfterWholeGroups) {
    struct Case {
        const char* source;
        size_t bytes;
        int16_t lineLength;
        std::vector<size_t> lines;  // character count of each line, the last without CR LF
    };
    const Case cases[] = {
        {"45 bytes: one full line and its break", 45, 60, {60, 0}},
        {"46 bytes: a line, then the padded tail", 46, 60, {60, 4}},
        {"9 bytes: length 1 counts as length 10", 9, 1, {12, 0}},
        {"90 bytes: every full line ends with CR LF", 90, 60, {60, 60, 0}},
        {"44 bytes: no full line", 44, 60, {60}},
        {"length 10 gives lines of 12", 20, 10, {12, 12, 4}},
        {"length 61 gives lines of 64", 100, 61, {64, 64, 8}},
        {"negative length counts as 10", 10, -5, {12, 4}},
        {"empty input", 0, 60, {0}},
    };
    for (const Case& c : cases) {
        const std::string text = Base64Encode(RandomBytes(c.bytes, 7), c.lineLength);
        std::vector<size_t> lines;
        size_t start = 0;
        for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
            lines.push_back(at - start);
        lines.push_back(text.size() - start);
        EXPECT_EQ(lines, c.lines) << c.source;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'))
            << c.source << ": only CR LF pairs";
    }
}

TEST(Base64, BlockOf45kBytesEndsWithABreakOnEveryLine) {
    for (size_t k : {1, 2, 5}) {
        const std::string text = Base64Encode(RandomBytes(45 * k, 3), 60);
        ASSERT_EQ(text.size(), 62 * k);
        for (size_t line = 0; line < k; ++line) EXPECT_EQ(text.substr(62 * line + 60, 2), "\r\n");
    }
}

TEST(Base64, RoundTripsEveryLengthAndLineWidth) {
    for (int16_t width : {int16_t{60}, int16_t{10}, int16_t{76}, int16_t{32767}}) {
        for (size_t size = 0; size < 200; ++size) {
            const std::string bytes = RandomBytes(size, static_cast<uint32_t>(size * 31 + width));
            ASSERT_EQ(Base64Decode(Base64Encode(bytes, width)), bytes) << size << " at " << width;
        }
    }
    const std::string large = RandomBytes(100003, 9);
    EXPECT_EQ(Base64Decode(Base64Encode(large, 60)), large);
}

// Decoder rules: characters outside the alphabet are skipped wherever they
// stand; "=" counts as 64 in the group formulas and then drops the last byte,
// and the second-last too when it stands third; incomplete groups vanish.
TEST(Base64, DecodesPadsAndSkipsCharactersByTheGroupRule) {
    struct Case {
        const char* what;
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"two encodings one after the other", "YQ==YWJj", "aabc"},
        {"group split by a line break and blanks", "Zm9v\r\nY \tm\nFy", "foobar"},
        {"skipped characters of every kind, high bytes too", "Z\x80m\xFF-9_v.*", "foo"},
        {"1 to 3 characters give nothing", "Zm9", ""},
        {"fewer than 4 alphabet characters among more", "Zm\r\n9", ""},
        {"incomplete last group is dropped", "Zm9vYmE", "foo"},
        {"missing pad drops the tail", "Zg", ""},
        {"pad missing one character: incomplete group", "Zg=", ""},
        // Computed by hand from the group formulas: Q = 16, U = 20, I = 8, J = 9.
        {"= third: the group's third byte is dropped", "QU=I", "A@"},
        {"= first adds no bits", std::string("=QUJ"), std::string("\x01\x05\x09")},
        {"= second adds no bits", "Q=JD", std::string("\x40\x02\x43")},
        {"four = give one zero byte", "====", std::string("\0", 1)},
        {"= inside an encoding ends no group early", "Zg==Zg==", "ff"},
    };
    for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.what;
}

// The decoder's rule one character at a time, without the fast path for whole
// groups, to compare with on noisy input.
std::string LiteralDecode(const std::string& text) {
    if (text.size() < 4) return {};
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int s[4], filled = 0;
    for (char ch : text) {
        const size_t at = ch == '=' ? 64 : alphabet.find(ch);
        if (at == std::string::npos) continue;
        s[filled++] = static_cast<int>(at);
        if (filled < 4) continue;
        filled = 0;
        out += static_cast<char>(((s[0] & 63) << 2) | ((s[1] >> 4) & 3));
        out += static_cast<char>(((s[1] & 15) << 4) | ((s[2] >> 2) & 15));
        out += static_cast<char>(((s[2] & 3) << 6) | s[3]);
        if (s[3] == 64) out.pop_back();
        if (s[2] == 64) out.pop_back();
    }
    return out;
}

TEST(Base64, NoisyTextDecodesLikeTheCharacterByCharacterRule) {
    const std::string pool = "AQZaqz09+/====\r\n \t-\x80\xFF";
    std::mt19937 rng(77);
    for (int round = 0; round < 2000; ++round) {
        std::string text(std::uniform_int_distribution<size_t>(0, 120)(rng), ' ');
        // Mostly alphabet, so that whole clean groups (the fast path) occur too.
        for (auto& c : text)
            c = rng() % 4 ? "Zm9vYmFy"[rng() % 8] : pool[rng() % pool.size()];
        ASSERT_EQ(Base64Decode(text), LiteralDecode(text)) << text;
    }
}

}  // namespace
