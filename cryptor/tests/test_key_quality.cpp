// The key quality meter: three points a character, then the mixed-case, digit
// and other-character factors, each once, each rounded to nearest with ties
// to even; refused keys rate 0 and the rating stops at 100.
#include <gtest/gtest.h>

#include <string>

#include "core/key_quality.h"

namespace {

struct QualityCase {
    const char* what;
    std::string key;
    int quality;
};

class KeyQualityTable : public ::testing::TestWithParam<QualityCase> {};

TEST_P(KeyQualityTable, Rates) {
    EXPECT_EQ(cryptor::KeyQuality(GetParam().key), GetParam().quality) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyQualityTable,
    ::testing::Values(
        // Refused keys: too short, or whole copies of one block.
        QualityCase{"empty", "", 0}, QualityCase{"four characters", "aB3$", 0},
        QualityCase{"one character repeated", "aaaaaa", 0}, QualityCase{"two copies of a block", "Ab1!Ab1!", 0},
        // Three points a character when no factor applies.
        QualityCase{"five lower-case letters", "abcde", 15}, QualityCase{"upper case only", "ABCDEFG", 21},
        QualityCase{"digits only raise nothing", "1234567", 21},
        // Letters and digits of one case: 18 x 1.4 = 25.2.
        QualityCase{"letters and digits", "abc123", 25},
        // The eight-character key through each factor: 24 -> 29 -> 41 -> 62,
        // the last from 61.5, a tie that goes to the even 62.
        QualityCase{"mixed case", "aBcdefgh", 29}, QualityCase{"mixed case and digit", "aB3defgh", 41},
        QualityCase{"mixed case, digit and mark", "aB3$efgh", 62},
        // 29 x 1.5 = 43.5 rounds up to even, 15 x 1.5 = 22.5 down to even.
        QualityCase{"tie rounding up", "aBcdefg!", 44}, QualityCase{"tie rounding down", "abcd!", 22},
        // Each factor counts once however many characters qualify.
        QualityCase{"many digits and marks", "a1b2c3!?#", 57},
        // Codes 91..96 belong to no class; a space (32) is an "other" character.
        QualityCase{"square bracket", "abcde[", 18}, QualityCase{"backslash", "abcde\\", 18},
        QualityCase{"closing bracket", "abcde]", 18}, QualityCase{"caret", "abcde^", 18},
        QualityCase{"underscore", "abcde_", 18}, QualityCase{"grave accent", "abcde`", 18},
        QualityCase{"a space", "abcd e", 27}, QualityCase{"colon between digits and letters", "abcde:", 27},
        QualityCase{"brace above z", "abcde{", 27},
        // Characters, not bytes: "é" is one character above 122 (two UTF-8 bytes).
        QualityCase{"accented letter", "abcd\xC3\xA9", 22}, QualityCase{"euro sign", "abcd\xE2\x82\xAC", 22},
        // The cap: 34 characters rate 100 whatever they are, 33 lower-case letters 99.
        QualityCase{"33 letters", "abcdefghijklmnopqrstuvwxyzabcdefg", 99},
        QualityCase{"34 letters", "abcdefghijklmnopqrstuvwxyzabcdefgh", 100},
        QualityCase{"factors past the cap", "aB3$efghaB3$efghaB3$efghaB3$efgh!", 100}));

TEST(KeyQuality, LongKeysStayAtTheCap) {
    // Wide enough arithmetic: a key far longer than any rating overflows nothing.
    std::string key;
    for (int i = 0; i < 20000; ++i) key += static_cast<char>('a' + (i * 7 + i / 26) % 26);
    EXPECT_EQ(cryptor::KeyQuality(key), 100);
}

}  // namespace
