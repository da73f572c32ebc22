#include "core/text_bytes.h"

#include <cstdint>

namespace cryptor {

namespace {

// Characters of the bytes 80..9F in Windows-1252. The five bytes the code page
// leaves undefined keep the C1 control character of the same number, so the
// mapping is one-to-one over all 256 bytes.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr char32_t kInvalidBase = 0x110000;

char32_t Cp1252ToChar(uint8_t b) {
    return (b >= 0x80 && b <= 0x9F) ? kHighControls[b - 0x80] : static_cast<char32_t>(b);
}

// The Windows-1252 byte of a character, or -1 when it has none.
int CharToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int k = 0; k < 32; ++k)
        if (kHighControls[k] == c)
            return 0x80 + k;
    return -1;
}

// Decodes one strictly valid UTF-8 sequence at `pos` (no overlong forms, no
// surrogates, nothing above U+10FFFF). Returns its length, or 0 if invalid.
size_t DecodeOne(std::string_view s, size_t pos, char32_t& out) {
    const auto b0 = static_cast<uint8_t>(s[pos]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    size_t len;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(s[pos + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    out = cp;
    return len;
}

// True when `bytes` is valid UTF-8 and holds at least one non-ASCII byte:
// the bytes FromByteText reads as UTF-8.
bool IsNonAsciiUtf8(std::string_view bytes) {
    bool nonAscii = false;
    for (size_t pos = 0; pos < bytes.size();) {
        char32_t c;
        const size_t len = DecodeOne(bytes, pos, c);
        if (len == 0)
            return false;
        nonAscii |= len > 1;
        pos += len;
    }
    return nonAscii;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::u32string Utf8Characters(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t c;
        const size_t len = DecodeOne(utf8, pos, c);
        if (len == 0) {
            out.push_back(kInvalidBase + static_cast<uint8_t>(utf8[pos]));
            ++pos;
        } else {
            out.push_back(c);
            pos += len;
        }
    }
    return out;
}

size_t CharacterCount(std::string_view utf8) {
    size_t count = 0;
    for (size_t pos = 0; pos < utf8.size(); ++count) {
        char32_t c;
        const size_t len = DecodeOne(utf8, pos, c);
        pos += len == 0 ? 1 : len;
    }
    return count;
}

std::string ToByteText(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t c;
        const size_t len = DecodeOne(utf8, pos, c);
        if (len == 0)
            return std::string(utf8);  // not UTF-8: its bytes are the byte text
        const int b = CharToCp1252(c);
        if (b < 0)
            return std::string(utf8);  // a character without a single byte
        bytes.push_back(static_cast<char>(b));
        pos += len;
    }
    // Single bytes that would read back as UTF-8 would come back as other
    // characters; the UTF-8 form itself reads back exactly.
    if (IsNonAsciiUtf8(bytes))
        return std::string(utf8);
    return bytes;
}

std::string FromByteText(std::string_view bytes) {
    if (IsNonAsciiUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char ch : bytes)
        AppendUtf8(out, Cp1252ToChar(static_cast<uint8_t>(ch)));
    return out;
}

}  // namespace cryptor
