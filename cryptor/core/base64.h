#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Base64 with the standard alphabet and "=" padding, as the armoured text
// messages carry it. Byte texts in and out: one byte per character.
namespace cryptor {

// Encodes `bytes`. Lines hold the smallest multiple of 4 characters that is at
// least `lineLength` (values below 10 count as 10) and end with CR LF, also when
// the last full group completes a line; the padded tail group follows the body
// without a further break. Empty input gives an empty text.
std::string Base64Encode(std::string_view bytes, int16_t lineLength);

// Decodes `text`, skipping every character outside the alphabet and "=" (line
// breaks, blanks, anything else), so that a group may be split across them.
// "=" is read as the value 64: a group ending in "==" yields one byte, one
// ending in "=" two; a "=" in a group's first two places adds no bits. An
// incomplete last group is dropped; fewer than 4 characters give an empty text.
// Never fails.
std::string Base64Decode(std::string_view text);

}  // namespace cryptor
