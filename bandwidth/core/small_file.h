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
