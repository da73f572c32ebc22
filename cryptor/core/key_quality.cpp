#include "core/key_quality.h"

#include <cstdint>

#include "core/cipher.h"
#include "core/text_bytes.h"

namespace cryptor {

namespace {

// value * num / den rounded to the nearest integer, ties to even. Exact integer
// arithmetic: 28.8 and 40.6 must not land a hair below their true value.
int64_t ScaleRounded(int64_t value, int64_t num, int64_t den) {
    const int64_t product = value * num;
    int64_t quotient = product / den;
    const int64_t twiceRemainder = 2 * (product % den);
    if (twiceRemainder > den || (twiceRemainder == den && quotient % 2 != 0)) ++quotient;
    return quotient;
}

}  // namespace

int KeyQuality(const std::string& utf8key) {
    if (!KeyAcceptable(utf8key)) return 0;

    // Every character that is not ASCII has a Windows-1252 code of 128 or more
    // (or none at all), so it counts as a character above 122 whatever its
    // bytes are; ASCII bytes never occur inside a multi-byte sequence.
    bool hasUpper = false, hasLower = false, hasDigit = false, hasOther = false;
    for (const char ch : utf8key) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 64 && c < 91) hasUpper = true;
        else if (c > 96 && c < 123) hasLower = true;
        else if (c > 47 && c < 58) hasDigit = true;
        else if (c < 48 || (c > 57 && c < 65) || c > 122) hasOther = true;
    }

    // The factors only ever raise the rating, so anything above 100 stays at
    // 100: capping first keeps the arithmetic small for any key length.
    int64_t q = static_cast<int64_t>(CharacterCount(utf8key)) * 3;
    if (q > 100) return 100;
    if (hasUpper && hasLower) q = ScaleRounded(q, 12, 10);
    if (hasDigit && (hasUpper || hasLower)) q = ScaleRounded(q, 14, 10);
    if (hasOther) q = ScaleRounded(q, 15, 10);
    return q > 100 ? 100 : static_cast<int>(q);
}

}  // namespace cryptor
