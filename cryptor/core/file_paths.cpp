#include "core/file_paths.h"

#include <locale.h>
#include <sys/stat.h>
#include <wctype.h>

#include <cstdint>

namespace cryptor {

namespace {

// Position of the "." that starts the extension, or npos. Only the file name is
// searched, and dots that lead the name (".profile", "..x") are part of it:
// cutting there would leave an empty name and send every such file to ".exe".
size_t ExtensionDot(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t first = nameStart;
    while (first < path.size() && path[first] == '.') ++first;
    if (first >= path.size()) return std::string::npos;  // empty name or only dots
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < first) return std::string::npos;
    return dot;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point of the valid UTF-8 sequence at `i` and its length, or a length of 0.
size_t DecodeUtf8(const std::string& s, size_t i, uint32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t min = 0;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// The C library's Unicode case table, independent of the user's locale, so
// that an extension is stored the same whatever the environment says.
locale_t UnicodeCaseLocale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

// Lower-case partner of a letter of any script, or the code point itself.
uint32_t LowerLetter(uint32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (const locale_t unicode = UnicodeCaseLocale())
        return static_cast<uint32_t>(::towlower_l(static_cast<wint_t>(cp), unicode));
    // Without the table: the capitals of Windows-1252 at least.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;  // Latin-1 letters
    switch (cp) {
        case 0x0152: return 0x0153;  // OE ligature
        case 0x0160: return 0x0161;  // S caron
        case 0x017D: return 0x017E;  // Z caron
        case 0x0178: return 0x00FF;  // Y diaeresis
        default: return cp;
    }
}

}  // namespace

std::string LowerCaseName(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = 0;
        const size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) {
            // Not UTF-8: the byte is copied as it stands.
            out += utf8[i++];
            continue;
        }
        AppendUtf8(out, LowerLetter(cp));
        i += len;
    }
    return out;
}

std::string PathExtension(const std::string& path) {
    const size_t dot = ExtensionDot(path);
    if (dot == std::string::npos || dot + 1 == path.size()) return {};
    return LowerCaseName(path.substr(dot + 1));
}

std::string PathWithoutExtension(const std::string& path) {
    const size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string PathFileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PathFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace cryptor
