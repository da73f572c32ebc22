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
    virtual ~SafeFileWriter();

    // Creates the temporary file beside `finalPath`; the file gets the
    // permission bits `mode` (umask not applied; set-id and sticky bits dropped) once it is in place.
    virtual bool Create(const std::string& finalPath, mode_t mode);

    // The owner and group the file gets once it is in place, where the
    // system allows it (a process of root's may give any; others only a group
    // they belong to, and are otherwise left as the system made them).
    void SetOwner(uid_t owner, gid_t group);

    // Appends bytes; any size, written in as many pieces as the system needs.
    virtual bool Write(const void* data, size_t size);

    // Flushes the temporary file and renames it to the final name. When a file
    // already sits there, `mayReplace` decides: false leaves both untouched and
    // fails with NotReplaced() true. Anything but a regular file there (a
    // folder, a device, a FIFO, a symbolic link) is never replaced. The folder
    // is flushed too, so the new name survives a power cut.
    virtual bool Commit(const std::function<bool()>& mayReplace);

    // Removes the temporary file (nothing at the final name changes).
    void Discard();

    // Bytes written so far.
    uint64_t Written() const { return written_; }

    const std::string& Error() const { return error_; }
    bool NotReplaced() const { return notReplaced_; }

protected:
    bool Fail(const std::string& what, int err);
    const std::string& FinalPath() const { return finalPath_; }
    // Renames the finished temporary file into place (after it was flushed and closed).
    virtual int RenameIntoPlace(unsigned flags);

private:

    std::string finalPath_;
    std::string tempPath_;
    int fd_ = -1;
    mode_t mode_ = 0600;
    uint64_t written_ = 0;
    uint64_t startedWriteback_ = 0;
    bool notReplaced_ = false;
    bool setOwner_ = false;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    std::string error_;
};

}  // namespace cryptor
