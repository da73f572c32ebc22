// Text to byte text and back: Windows-1252 where a text fits, UTF-8 otherwise,
// and nothing lost either way.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/text_bytes.h"

using namespace cryptor;

namespace {

TEST(TextBytesTest, ToByteTextTable) {
    // Windows-1252 positions from the code page's published table
    // (e.g. 80 = U+20AC euro sign, 9F = U+0178, E9 = U+00E9).
    const std::pair<std::string, std::string> rows[] = {
        {"", ""},
        {"plain ASCII\r\n", "plain ASCII\r\n"},
        {"caf\xC3\xA9", "caf\xE9"},  // é
        {"\xE2\x82\xAC", "\x80"},    // €
        {"\xE2\x80\x9C"
         "q"
         "\xE2\x80\x9D",
         "\x93q\x94"},         // “q”
        {"\xC5\xB8", "\x9F"},  // Ÿ
        {"\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D",
         "\x81\x8D\x8F\x90\x9D"},  // the five undefined bytes
        {"\xC3\xBF", "\xFF"},      // ÿ
        // One character outside Windows-1252 sends the whole text as UTF-8.
        {"caf\xC3\xA9 \xCE\xA9", "caf\xC3\xA9 \xCE\xA9"},
        {"\xC2\x80", "\xC2\x80"},                  // U+0080 is not in Windows-1252
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // 😀
        // Fits Windows-1252, but those bytes (C3 A9) would read back as "é".
        {"\xC3\x83\xC2\xA9", "\xC3\x83\xC2\xA9"},
        // Not UTF-8 at all: taken as the byte text it already is.
        {"caf\xE9", "caf\xE9"},
    };
    for (const auto& [utf8, bytes] : rows)
        EXPECT_EQ(ToByteText(utf8), bytes) << utf8;
}

TEST(TextBytesTest, FromByteTextTable) {
    const std::pair<std::string, std::string> rows[] = {
        {"", ""},
        {"ASCII", "ASCII"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80\x9F", "\xE2\x82\xAC\xC5\xB8"},
        {"\x81", "\xC2\x81"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},        // valid UTF-8 with non-ASCII: read as UTF-8
        {"\xC0\x80", "\xC3\x80\xE2\x82\xAC"},  // overlong form is not UTF-8: read as Windows-1252
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // encoded surrogate, likewise
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [bytes, utf8] : rows)
        EXPECT_EQ(FromByteText(bytes), utf8) << bytes;
}

TEST(TextBytesTest, EveryTextComesBackUnchanged) {
    // Random texts over ASCII, the Windows-1252 range and beyond it, including
    // mixes that only just fit or only just do not.
    const char32_t samples[] = {0x41,   0x00,    0x0A,     0x7F,   0x80,   0x81,   0xA0,
                                0xC3,   0xA9,    0xFF,     0x152,  0x20AC, 0x2122, 0x3A9,
                                0x4E2D, 0x1F600, 0x10FFFF, 0xFFFD, 0x9D,   0xC2};
    std::mt19937 rng(3);
    for (int round = 0; round < 5000; ++round) {
        std::u32string chars;
        const size_t len = rng() % 8;
        for (size_t k = 0; k < len; ++k)
            chars.push_back(samples[rng() % std::size(samples)]);
        std::string utf8;
        for (char32_t c : chars) {
            if (c < 0x80) {
                utf8.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
                utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
                utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        ASSERT_EQ(FromByteText(ToByteText(utf8)), utf8) << round;
        ASSERT_EQ(CharacterCount(utf8), chars.size());
        ASSERT_EQ(Utf8Characters(utf8), chars);
    }
}

TEST(TextBytesTest, EveryByteHasOneCharacter) {
    // Each single byte reads as one character, and that character maps back to
    // the byte (ASCII and Windows-1252 bytes alike, none is lost or merged).
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string text = FromByteText(byte);
        EXPECT_EQ(CharacterCount(text), 1u) << b;
        EXPECT_EQ(ToByteText(text), byte) << b;
    }
}

TEST(TextBytesTest, CharacterCountTable) {
    const std::pair<std::string, size_t> rows[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},
        {"\xE2\x82\xAC\xE2\x82\xAC", 2},
        {"\xF0\x9F\x98\x80", 1},
        {"\xE9\xE9", 2},  // stray bytes count one each
        {"\xE2\x82", 2},  // a cut-off sequence too
        {"a\xF0\x9F\x98", 4},
    };
    for (const auto& [text, count] : rows)
        EXPECT_EQ(CharacterCount(text), count) << text;
}

}  // namespace
