#pragma once

#include <cstddef>
#include <string>

// `cryptor --text`: the "Text Crypto" button without the window.
namespace cryptor {

// The most standard input --text takes, in bytes. A text is held several times
// over while it is compressed, enciphered and armoured; larger data belong in
// a file (--file streams it).
inline constexpr size_t kMaxTextInput = size_t{64} << 20;

// Encrypts or decrypts all of standard input with the given key and PCC
// (UTF-8) and writes the result to standard output, exactly as the window
// would put it into its text box (no line break added). On an error prints
// the error table's message to standard error and returns 1; else 0. Input
// longer than kMaxTextInput is refused (1) before it fills memory.
int RunTextCommand(const std::string& key, const std::string& pcc);

}  // namespace cryptor
