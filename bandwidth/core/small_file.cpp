#include "small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

static_assert(AT_FDCWD == -100, "the default folder argument in small_file.h");

namespace {

bool ReadAll(int fd, std::string& out) {
    out.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            out.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0)
            return true;
        else if (errno != EINTR)
            return false;  // e.g. "speed" of a link that has none answers EINVAL
    }
}

}  // namespace

bool ReadSmallFile(const std::string& path, std::string& out, int directory) {
    out.clear();
    const int fd = ::openat(directory, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ReadAll(fd, out);
    ::close(fd);
    return ok;
}

RereadFile::~RereadFile() {
    Close();
}

void RereadFile::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RereadFile::Read(std::string& out) {
    struct stat status {};
    // A removed file has no links left; a path now naming another file is
    // caught the same way by its replacement having removed this one.
    if (m_fd >= 0 &&
        (::fstat(m_fd, &status) != 0 || status.st_nlink == 0 || ::lseek(m_fd, 0, SEEK_SET) != 0))
        Close();
    if (m_fd < 0)
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        out.clear();
        return false;
    }
    if (ReadAll(m_fd, out))
        return true;
    Close();
    return false;
}

std::string ReadFirstLine(const std::string& path, int directory) {
    std::string text;
    if (!ReadSmallFile(path, text, directory))
        return {};
    const auto end = text.find('\n');
    if (end != std::string::npos)
        text.resize(end);
    return text;
}
