#include "small_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

static_assert(AT_FDCWD == -100, "the default folder argument in small_file.h");

bool ReadSmallFile(const std::string& path, std::string& out, int directory) {
    out.clear();
    const int fd = ::openat(directory, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            out.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;  // e.g. "speed" of a link that has none answers EINVAL
            break;
        }
    }
    ::close(fd);
    return ok;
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
