#include "core/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace cryptor {

namespace {

constexpr size_t kMaxPiece = size_t{1} << 30;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads until `size` bytes are in or the file ends; returns the count or -1.
ssize_t ReadFully(int fd, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, std::min(size - done, kMaxPiece));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error, mode_t* mode) {
    out.clear();
    out.shrink_to_fit();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "cannot read " + path + ": not a regular file";
        return false;
    }
    // Permission bits only: set-id bits never travel to an output file.
    if (mode) *mode = st.st_mode & 0777;
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size > out.max_size()) {
        error = "cannot read " + path + ": the file is too large for this system";
        return false;
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        error = "cannot read " + path + ": not enough memory for a file of " + std::to_string(size) + " bytes";
        return false;
    }
    const ssize_t n = ReadFully(fd.get(), out.data(), out.size());
    if (n < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        out.clear();
        out.shrink_to_fit();
        return false;
    }
    // A file that shrank while we read it: keep what was there.
    out.resize(static_cast<size_t>(n));
    return true;
}

std::string ReadFileHead(const std::string& path, size_t count) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return {};
    std::string head(count, '\0');
    const ssize_t n = ReadFully(fd.get(), reinterpret_cast<uint8_t*>(head.data()), count);
    if (n < 0) return {};
    head.resize(static_cast<size_t>(n));
    return head;
}

}  // namespace cryptor
