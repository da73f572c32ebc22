#include <string>

#include "core/cipher.h"
#include "core/secure_wipe.h"
#include "core/text_bytes.h"

namespace cryptor {

namespace {

bool RepeatsABlock(const std::u32string& key) {
    const size_t len = key.size();
    // True when the key is two or more whole copies of its first L
    // characters. A block cut short by the key's end never matches, so only
    // block lengths that divide the length can refuse; skipping the others
    // keeps long keys linear-ish instead of quadratic.
    for (size_t L = 1; L <= len / 2; ++L) {
        if (len % L != 0)
            continue;
        bool allCopies = true;
        for (size_t start = L; start < len && allCopies; start += L) {
            allCopies = key.compare(start, L, key, 0, L) == 0;
        }
        if (allCopies)
            return true;
    }
    return false;
}

}  // namespace

bool KeyAcceptable(std::string_view utf8key) {
    std::u32string key = Utf8Characters(utf8key);
    const bool acceptable = key.size() >= 5 && !RepeatsABlock(key);
    // The decoded copy is key material like any other.
    SecureWipe(key.data(), key.size() * sizeof(char32_t));
    return acceptable;
}

}  // namespace cryptor
