#pragma once

#include <string>

#include "core/cipher.h"

namespace cryptor {

// Keys the cipher with the user's key and PCC as typed (UTF-8), through their
// byte texts, and wipes those byte copies before returning.
void KeyCipherWithTexts(Cipher& cipher, const std::string& key, const std::string& pcc);

}  // namespace cryptor
