#pragma once

#include <string>
#include <string_view>

#include "core/operation_status.h"

// The "Text Crypto" operation: a plain text becomes an armoured message, an
// armoured message becomes its text again. All texts here are UTF-8.
//
// Armoured message, lines separated by CR LF:
//   --- BEGIN ENCRYPT MESSAGE ---
//   (empty line)
//   Base64 of the enciphered block, 60 characters a line, as Base64Encode
//   returns it (so a body ending in a full line ends in CR LF, giving an empty
//   line before the last line)
//   --- END OF MESSAGE ---        (no line break after it)
// Enciphered block: random prefix (its first byte is its length n), the HE3
// block of the text's byte text, then the prefix's bytes n-2 and n-1 as a
// check pair; one cipher stream over all of it.
namespace cryptor {

inline constexpr std::string_view ARMOUR_HEAD = "--- BEGIN ENCRYPT MESSAGE ---\r\n";
inline constexpr std::string_view ARMOUR_TAIL = "\r\n--- END OF MESSAGE ---";

// What ClassifyText finds in a trimmed text.
enum TextKind : int {
    kPlainText = 0,        // encrypt it
    kArmouredMessage = 1,  // decrypt it
    kUnknownVersion = 2,   // armour whose second line is not empty (error 10)
    kIncompleteArmour = 3  // head marker without tail marker or the reverse (error 30)
};

// Encrypts or decrypts `text` with `key` and `pcc`. The outcome's `output`
// holds the armoured message or the decrypted text on success, `text`
// unchanged on any error.
Outcome CryptText(const std::string& text, const std::string& key, const std::string& pcc,
                  OperationContext& context);

// `text` without leading and trailing spaces, tabs, CR and LF.
std::string TrimBlanks(std::string_view text);

// One of TextKind for an already trimmed text.
int ClassifyText(std::string_view trimmed);

// The two directions on a trimmed text whose key CryptText has already
// accepted. They set `outcome` on failure (11/21 cancelled, 33 not
// decodable, 5 compression checksum) and then return an empty text.
std::string EncryptText(std::string_view trimmed, const std::string& key, const std::string& pcc,
                        OperationContext& context, Outcome& outcome);
std::string DecryptText(std::string_view trimmed, const std::string& key, const std::string& pcc,
                        OperationContext& context, Outcome& outcome);

}  // namespace cryptor
