/*
 * Predicts a file operation's output name by deciphering the start of an encrypted file's head.
 * PeekStoredExtension reads just enough bytes for the version, the length byte, a prefix and a
 * name. It keys a Cipher with key and PCC and deciphers those bytes in file order up to a 0 byte.
 * The result is kept only when it looks like an extension. ForecastOutput uses it for sources
 * ClassifyFile marks 1 and appends ".exe" for those marked 0.
 */
#include "core/output_name.h"

#include <climits>
#include <cstdint>

#include "core/cipher.h"
#include "core/cipher_keying.h"
#include "core/file_crypto.h"
#include "core/file_paths.h"
#include "core/file_reading.h"
#include "core/secure_wipe.h"
#include "core/text_bytes.h"

namespace cryptor {

namespace {

// Letters, digits and the few marks real extensions use; anything beyond
// ASCII is taken as a letter of another script.
bool PlausibleExtension(const std::string& bytes) {
    // Upper-case ASCII letters and the dot fail here; an empty text passes, so a name part ending
    // at once gives an empty extension.
    if (bytes.size() > 32)
        return false;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || u == '_' || u == '-' ||
                        u == '+' || u == '~' || u >= 0x80;
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> PeekStoredExtension(const std::string& source, const std::string& key,
                                               const std::string& pcc) {
    if (!KeyAcceptable(key) || ClassifyFile(source) != 1)
        return std::nullopt;
    // Version, length byte, prefix (at most 255), name part and its 0.
    std::string head = ReadFileHead(source, FileVersion.size() + 1 + 255 + NAME_MAX + 1);
    // Without a byte past the version there is not even a length byte to decipher.
    if (head.size() <= FileVersion.size() + 1)
        return std::nullopt;
    Cipher cipher;
    KeyCipherWithTexts(cipher, key, pcc);
    size_t i = FileVersion.size();
    const uint8_t first = static_cast<uint8_t>(head[i]);
    const unsigned n = cipher.DecryptByte(first);
    std::string extension;
    bool ended = false;
    // With no prefix the length byte is deciphered once more as the name's first byte.
    size_t at = n == 0 ? i : i + n;
    if (n != 0) {
        // Prefix bytes are deciphered and their values dropped, which keeps the cipher in step
        // with the file before the name part.
        for (size_t k = i + 1; k < head.size() && k < at; ++k)
            cipher.DecryptByte(static_cast<uint8_t>(head[k]));
    }
    for (size_t k = at; k < head.size(); ++k) {
        const uint8_t b = cipher.DecryptByte(static_cast<uint8_t>(head[k]));
        if (b == 0) {
            ended = true;
            break;
        }
        extension.push_back(static_cast<char>(b));
        // A name longer than NAME_MAX leaves the loop with `ended` still false, so no extension is
        // returned.
        if (extension.size() > NAME_MAX)
            break;
    }
    SecureWipe(head);
    if (!ended || !PlausibleExtension(extension))
        return std::nullopt;
    return LowerCaseName(FromByteText(extension));
}

std::string ForecastOutput(const std::string& source, const std::string& target,
                           const std::string& key, const std::string& pcc) {
    // An empty target is returned before the source is opened.
    if (target.empty())
        return target;
    switch (ClassifyFile(source)) {
        case 0:
            return PathWithoutExtension(target) + ".exe";
        case 1: {
            const std::optional<std::string> extension = PeekStoredExtension(source, key, pcc);
            if (!extension)
                return target;
            // An empty stored extension gives the target without any extension and without a
            // trailing dot.
            return PathWithoutExtension(target) + (extension->empty() ? "" : "." + *extension);
        }
        default:
            return target;
    }
}

}  // namespace cryptor
