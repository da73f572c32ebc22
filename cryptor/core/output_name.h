#pragma once

#include <optional>
#include <string>

// The name a file operation will write, worked out before it runs, so that a
// window can show it while the user is still choosing.
namespace cryptor {

// The extension stored in the head of the encrypted file `source`, read with
// `key` and `pcc` (lower case, without the dot, empty when the original had
// none). Nothing when the file is not one of ours, cannot be read, or the
// name part does not read as a plausible extension, which is what a wrong key
// makes of it almost always. Only the check pair at the file's end can prove
// the key, so this is a forecast, not a verdict.
std::optional<std::string> PeekStoredExtension(const std::string& source, const std::string& key,
                                               const std::string& pcc);

// The output CryptFile would write for `source` and `target`: the target with
// ".exe" for a plain source, with the stored extension for an encrypted one
// (the target as it stands when the extension cannot be read yet). An empty
// target stays empty.
std::string ForecastOutput(const std::string& source, const std::string& target,
                           const std::string& key, const std::string& pcc);

}  // namespace cryptor
