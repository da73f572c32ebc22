#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Where the command line gets its key and PCC from. Never from the arguments
// themselves: other users of the machine can read those.
namespace cryptor {

// The most a key or PCC file may hold, in bytes.
inline constexpr size_t kMaxSecretFileBytes = size_t{64} << 10;

// A secret read from a file: its content without one final line break (LF or
// CR LF), since editors and `echo` add one that no key typed into the window
// can contain. Returns nothing and sets `error` when the file cannot be read
// (a folder, say) or holds more than kMaxSecretFileBytes (/dev/zero, say).
std::optional<std::string> ReadSecretFile(const std::string& path, std::string& error);

// The key from the environment variable CORVANE_KEY, or nothing when unset.
std::optional<std::string> SecretFromEnvironment();

// Asks on the controlling terminal with echo off. Returns nothing when the
// process has no terminal.
std::optional<std::string> PromptSecret(const std::string& prompt);

}  // namespace cryptor
