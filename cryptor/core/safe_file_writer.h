#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

// Writes a file so that readers see either the old file or the complete new
// one: the bytes go to a hidden temporary file in the same folder, which is
// flushed to disk and then renamed over the final name. Until Commit succeeds
// nothing at the final name changes; a writer destroyed without Commit removes
// its temporary file. Failures leave a readable description in Error().
namespace cryptor {

class SafeFileWriter {
public:
    SafeFileWriter() = default;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter();

    // Creates the temporary file beside `finalPath`; the file gets the
    // permission bits `mode` (umask not applied; set-id and sticky bits dropped) once it is in place.
    bool Create(const std::string& finalPath, mode_t mode);

    // Appends bytes; any size, written in as many pieces as the system needs.
    bool Write(const void* data, size_t size);

    // Flushes the temporary file and renames it to the final name. When a file
    // already sits there, `mayReplace` decides: false leaves both untouched and
    // fails with NotReplaced() true. The folder is flushed too, so the new name
    // survives a power cut.
    bool Commit(const std::function<bool()>& mayReplace);

    // Removes the temporary file (nothing at the final name changes).
    void Discard();

    const std::string& Error() const { return error_; }
    bool NotReplaced() const { return notReplaced_; }

private:
    bool Fail(const std::string& what, int err);

    std::string finalPath_;
    std::string tempPath_;
    int fd_ = -1;
    mode_t mode_ = 0600;
    uint64_t written_ = 0;
    bool notReplaced_ = false;
    std::string error_;
};

// Test seam: makes every writer fail like a full or broken disk. Writes stop
// with `error` once `failAfterBytes` bytes of a file are written; with
// `failRename` the final rename fails instead. Reset with ClearWriteFault.
struct WriteFault {
    uint64_t failAfterBytes = UINT64_MAX;
    int error = ENOSPC;
    bool failRename = false;
};
void SetWriteFaultForTesting(const WriteFault& fault);
void ClearWriteFaultForTesting();

}  // namespace cryptor
