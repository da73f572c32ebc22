#pragma once
// Reads of the kernel's small text files (/proc, /sys). These happen several
// times per interface at every sample, so they go straight to the system
// calls without stream or Qt file objects in between.
#include <string>

// Whole content of the file into out; false when it cannot be opened or read.
// A relative path is taken inside the folder open as directory (AT_FDCWD:
// the working folder), which spares the kernel walking the whole path again
// for each of a folder's many small files.
bool ReadSmallFile(const std::string& path, std::string& out, int directory = -100 /* AT_FDCWD */);
// First line of the file without its line end; empty when unreadable.
std::string ReadFirstLine(const std::string& path, int directory = -100 /* AT_FDCWD */);

// A file read again and again, such as a counter table under /proc: it stays
// open between reads and is read from its start each time, which spares the
// kernel opening it anew for every sample. A file that was removed or
// replaced since is opened again by its path.
class RereadFile {
public:
    explicit RereadFile(std::string path) : m_path(std::move(path)) {}
    ~RereadFile();
    RereadFile(const RereadFile&) = delete;
    RereadFile& operator=(const RereadFile&) = delete;

    // Whole content into out; false when the file cannot be opened or read.
    bool Read(std::string& out);

private:
    void Close();

    std::string m_path;
    int m_fd = -1;
};
