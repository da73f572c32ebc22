#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A look at the head of a file, to tell encrypted files from plain ones.
namespace cryptor {

// Up to `count` bytes from the start of the file; fewer when the file is
// shorter, none when it cannot be read.
std::string ReadFileHead(const std::string& path, size_t count);

}  // namespace cryptor
