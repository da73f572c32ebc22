#pragma once

#include <functional>
#include <string>
#include <string_view>

// Encrypted files: the "File Crypto" flow shared by the window and the command line.
//
// An encrypted file is FileVersion in plain bytes, then one cipher stream holding
// the random prefix, the source name's lower-case extension and its 0, the HE3
// block of the source's bytes and the prefix's last two bytes as a check pair
// (docs/cryptor-file-format.md). Paths are UTF-8. Every routine reports through
// the operation status (ErrorNumber, ErrorMessage, ErrorDetail).
//
// Outputs are written to a temporary file in the output's folder, flushed and
// renamed into place: a failure or a cancel leaves the source and any earlier
// file at the output name as they were. When the target text equals the source
// text (the in-place mode) the source is deleted only once the output is in place.
namespace cryptor {

// The constant head of every encrypted file, stored unenciphered. Never change it:
// files written now must open in every later version.
extern const std::string_view FileVersion;

// Asked before an existing file other than the source is replaced by an output;
// gets the output path, answers true to replace it. The window asks the user;
// the command line answers with its --force flag. Without a callback such files
// are never replaced: the operation fails (error 12 or 22) and changes nothing.
void SetReplaceConfirmation(std::function<bool(const std::string& path)> confirm);

// The only entry for the window and the command line: checks the key and the
// source, then encrypts a plain file or decrypts an encrypted one. Returns the
// output path on success, the source path when ErrorNumber is not 0; always sets
// ErrorMessage. An empty target (or one naming a folder) is refused.
std::string CryptFile(const std::string& source, const std::string& target, const std::string& key,
                      const std::string& pcc);

// 0: a plain file (to encrypt); 1: an encrypted file (starts with FileVersion);
// 2: named like an encrypted file (".exe" in any case) without FileVersion, refused.
int ClassifyFile(const std::string& source);

// Write PathWithoutExtension(target) + ".exe" / + the stored extension; return
// the output path, or the source path with ErrorNumber set. They expect an
// accepted key and an existing, non-empty source (CryptFile checks both).
std::string EncryptFile(const std::string& source, const std::string& target, const std::string& key,
                        const std::string& pcc);
std::string DecryptFile(const std::string& source, const std::string& target, const std::string& key,
                        const std::string& pcc);

}  // namespace cryptor
