#pragma once

#include <string>

// `cryptor --text`: the "Text Crypto" button without the window.
namespace cryptor {

// Encrypts or decrypts all of standard input with the given key and PCC
// (UTF-8) and writes the result to standard output, exactly as the window
// would put it into its text box (no line break added). On an error prints
// the error table's message to standard error and returns 1; else 0.
int RunTextCommand(const std::string& key, const std::string& pcc);

}  // namespace cryptor
