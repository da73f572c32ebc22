#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/operation_status.h"
#include "core/safe_file_writer.h"

// Encrypted files: the "File Crypto" flow shared by the window and the command line.
//
// An encrypted file is FileVersion in plain bytes, then one cipher stream holding
// the random prefix, the source name's lower-case extension and its 0, the HE3
// block of the source's bytes and the prefix's last two bytes as a check pair
// (docs/cryptor-file-format.md). Paths are UTF-8.
//
// Files are streamed: memory stays small whatever their size. Encryption reads
// the source twice (the HE3 table needs the byte counts before the data);
// decryption reads it once and writes as it goes. Outputs are written to a
// temporary file in the output's folder, flushed and renamed into place only
// once complete (for decryption: once the check pair and the checksum passed):
// a failure or a cancel removes the temporary file and leaves the source and
// any earlier file at the output name as they were. Nothing but a regular file
// is ever replaced. When the target text equals the source text (the in-place
// mode) the source is deleted only once the output is in place.
namespace cryptor {

// The constant head of every encrypted file, stored unenciphered. Never change it:
// files written now must open in every later version.
extern const std::string_view FileVersion;

// Makes the writer of an output file; tests hand in writers that fail on purpose.
using WriterFactory = std::function<std::unique_ptr<SafeFileWriter>()>;

// The only entry for the window and the command line: checks the key and the
// source, then encrypts a plain file or decrypts an encrypted one. The outcome
// names the output and its size on success, the source path otherwise. An
// empty target, or one naming a folder, is refused. The context's
// confirmReplace is asked before an existing file other than the source is
// replaced; without it such files are never replaced.
Outcome CryptFile(const std::string& source, const std::string& target, const std::string& key,
                  const std::string& pcc, OperationContext& context,
                  const WriterFactory& makeWriter = {});

// 0: a plain file (to encrypt); 1: an encrypted file (starts with FileVersion);
// 2: named like an encrypted file (".exe" in any case) without FileVersion, refused.
int ClassifyFile(const std::string& source);

// True when a failed decryption says the file's own content does not parse
// (damaged structure or compressed data, a checksum that does not match) rather
// than the key, the output or the system.
bool LooksDamaged(const Outcome& outcome);

// Write PathWithoutExtension(target) + ".exe" / + the stored extension. They
// expect an accepted key and an existing, non-empty regular source (CryptFile
// checks both).
Outcome EncryptFile(const std::string& source, const std::string& target, const std::string& key,
                    const std::string& pcc, OperationContext& context,
                    const WriterFactory& makeWriter = {});
Outcome DecryptFile(const std::string& source, const std::string& target, const std::string& key,
                    const std::string& pcc, OperationContext& context,
                    const WriterFactory& makeWriter = {});

}  // namespace cryptor
