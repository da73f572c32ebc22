/*
 * Converts the typed key and PCC to byte texts, keys the cipher with them, then wipes those
 * temporary copies.
 */
#include "core/cipher_keying.h"

#include "core/cipher.h"
#include "core/secure_wipe.h"
#include "core/text_bytes.h"

namespace cryptor {

void KeyCipherWithTexts(Cipher& cipher, const std::string& key, const std::string& pcc) {
    std::string keyBytes = ToByteText(key);
    std::string pccBytes = ToByteText(pcc);
    cipher.CipherInit(keyBytes, pccBytes);
    // The wipes come after CipherInit has used both byte texts; the caller's own key and pcc
    // strings are not wiped.
    SecureWipe(keyBytes);
    SecureWipe(pccBytes);
}

}  // namespace cryptor
