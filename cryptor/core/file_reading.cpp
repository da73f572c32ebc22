#include "core/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

std::string ReadFileHead(const std::string& path, size_t count) {
    // Without waiting: a FIFO would block until someone writes to it.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::string head(count, '\0');
    const ssize_t n = ReadFully(fd.get(), reinterpret_cast<uint8_t*>(head.data()), count);
    if (n < 0) return {};
    head.resize(static_cast<size_t>(n));
    return head;
}

}  // namespace cryptor
