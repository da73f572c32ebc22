#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reading source files of the file flow with plain system calls: in one piece,
// into one buffer of exactly the file's size, so a file costs its own size in
// memory and nothing more.
namespace cryptor {

// Replaces `out` with the whole file. On failure returns false with a readable
// description in `error` and leaves `out` empty. `mode` receives the file's
// permission bits when not null.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                   mode_t* mode = nullptr);

// Up to `count` bytes from the start of the file; fewer when the file is
// shorter, none when it cannot be read.
std::string ReadFileHead(const std::string& path, size_t count);

}  // namespace cryptor
