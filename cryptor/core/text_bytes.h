#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Conversion between the UTF-8 texts that the window and the command line hold
// and the byte texts (one byte per character) that the codecs and the cipher
// work on.
//
// A text goes out as Windows-1252 when every character has a Windows-1252
// byte, so messages stay byte-compatible with other programs that read this
// format; any other text goes out as its UTF-8 bytes. Bytes come back as UTF-8
// when they are valid UTF-8 with at least one non-ASCII byte, else as
// Windows-1252. ToByteText picks UTF-8 also in the rare case where the
// Windows-1252 bytes would themselves read as such UTF-8 (text like "Ã©"), so
// that FromByteText(ToByteText(t)) == t for every valid UTF-8 text t.
//
// The five byte values that Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D)
// stand for the control characters U+0081, U+008D, U+008F, U+0090 and U+009D,
// so every byte has exactly one character and nothing is lost either way.
namespace cryptor {

// Byte text for a UTF-8 text. Input that is not valid UTF-8 is returned as it
// is (its bytes are taken as the byte text).
std::string ToByteText(std::string_view utf8);

// UTF-8 text for a byte text.
std::string FromByteText(std::string_view bytes);

// Number of characters (code points) of a UTF-8 text; a byte that is not part
// of a valid UTF-8 sequence counts as one character.
size_t CharacterCount(std::string_view utf8);

// The characters (code points) of a UTF-8 text. A byte that is not part of a
// valid UTF-8 sequence becomes one character of its own, 0x110000 + the byte,
// so that it differs from every real character and from every other byte.
std::u32string Utf8Characters(std::string_view utf8);

}  // namespace cryptor
