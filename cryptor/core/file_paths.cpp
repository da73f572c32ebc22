#include "core/file_paths.h"

#include <sys/stat.h>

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
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Lower-case partner of a Windows-1252 upper-case letter, or the code point itself.
uint32_t LowerLetter(uint32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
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
        const auto b = static_cast<unsigned char>(utf8[i]);
        // Only ASCII and the two-byte sequences of U+00C0..U+017F can change; every
        // other byte (including invalid UTF-8) is copied as it stands.
        if (b < 0x80) {
            out += static_cast<char>(LowerLetter(b));
            ++i;
        } else if ((b == 0xC3 || b == 0xC5) && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            const uint32_t cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            AppendUtf8(out, LowerLetter(cp));
            i += 2;
        } else {
            out += static_cast<char>(b);
            ++i;
        }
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
