#include "core/safe_file_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/file_paths.h"

namespace cryptor {

namespace {

// One write call moves at most this much; Linux caps a single write near 2 GiB.
constexpr size_t kMaxPiece = size_t{1} << 30;
// Written bytes between two starts of writeback.
constexpr uint64_t kWritebackStep = uint64_t{8} << 20;

void FlushFolder(const std::string& folder) {
    // Makes the rename itself durable. Some file systems refuse to sync a
    // folder; the file's bytes are already safe then, so that is no failure.
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

}  // namespace

SafeFileWriter::~SafeFileWriter() { Discard(); }

bool SafeFileWriter::Fail(const std::string& what, int err) {
    error_ = what + ": " + std::strerror(err);
    return false;
}

bool SafeFileWriter::Create(const std::string& finalPath, mode_t mode) {
    Discard();
    finalPath_ = finalPath;
    mode_ = mode & 0777;
    written_ = 0;
    startedWriteback_ = 0;
    notReplaced_ = false;
    error_.clear();
    // Hidden, unique and in the same folder, so the final rename never crosses
    // file systems and a reader of the folder never mistakes it for the output.
    std::string pattern = PathFolder(finalPath) + ".cryptor-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return Fail("cannot create a file in the folder of " + finalPath, errno);
    tempPath_ = name.data();
    return true;
}

bool SafeFileWriter::Write(const void* data, size_t size) {
    if (fd_ < 0) {
        error_ = "no file open for writing";
        return false;
    }
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        const size_t piece = std::min(size, kMaxPiece);
        const ssize_t n = ::write(fd_, p, piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail("cannot write " + finalPath_, errno);
        }
        if (n == 0) return Fail("cannot write " + finalPath_, EIO);
        p += n;
        size -= static_cast<size_t>(n);
        written_ += static_cast<uint64_t>(n);
    }
    // Start writing back what is there while more comes, so that the flush
    // before the rename has little left to do: with a large file it would
    // otherwise hold the window still for seconds. A hint only; failures show
    // at that flush.
    if (written_ - startedWriteback_ >= kWritebackStep) {
        ::sync_file_range(fd_, static_cast<off_t>(startedWriteback_),
                          static_cast<off_t>(written_ - startedWriteback_), SYNC_FILE_RANGE_WRITE);
        startedWriteback_ = written_;
    }
    return true;
}

bool SafeFileWriter::Commit(const std::function<bool()>& mayReplace) {
    if (fd_ < 0) {
        error_ = "no file open for writing";
        return false;
    }
    if (setOwner_ && ::fchown(fd_, owner_, group_) != 0 && ::geteuid() == 0)
        return Fail("cannot give " + finalPath_ + " its owner", errno);
    // After the owner: a change of owner clears set-id bits, and the mode is final.
    if (::fchmod(fd_, mode_) != 0) return Fail("cannot set the permissions of " + finalPath_, errno);
    if (::fdatasync(fd_) != 0) return Fail("cannot write " + finalPath_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        return Fail("cannot write " + finalPath_, err);
    }
    // First try a rename that never replaces, so a file that appeared at the
    // final name after any earlier look is still not overwritten unasked.
    int rc = RenameIntoPlace(RENAME_NOREPLACE);
    int err = rc == 0 ? 0 : errno;
    bool exists = err == EEXIST;
    if (rc != 0 && (err == EINVAL || err == ENOSYS || err == ENOTSUP)) {
        // The file system cannot refuse to replace: look first instead.
        struct stat st {};
        exists = ::lstat(finalPath_.c_str(), &st) == 0;
        if (!exists) {
            rc = RenameIntoPlace(0);
            err = rc == 0 ? 0 : errno;
        }
    }
    if (exists) {
        // Only a regular file gives way: renaming over a device node, a FIFO
        // or a link would destroy what the name stood for.
        struct stat st {};
        if (::lstat(finalPath_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            Discard();
            error_ = finalPath_ + " is not a regular file and was not replaced";
            return false;
        }
        if (!mayReplace || !mayReplace()) {
            notReplaced_ = true;
            Discard();
            error_ = finalPath_ + " already exists and was not replaced";
            return false;
        }
        rc = RenameIntoPlace(0);
        err = rc == 0 ? 0 : errno;
    }
    if (rc != 0) {
        Discard();
        return Fail("cannot rename the finished file to " + finalPath_, err);
    }
    tempPath_.clear();
    FlushFolder(PathFolder(finalPath_));
    return true;
}

void SafeFileWriter::SetOwner(uid_t owner, gid_t group) {
    setOwner_ = true;
    owner_ = owner;
    group_ = group;
}

int SafeFileWriter::RenameIntoPlace(unsigned flags) {
    return ::renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, finalPath_.c_str(), flags);
}

void SafeFileWriter::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

}  // namespace cryptor
