#pragma once

#include <QString>
#include <cstdint>

namespace cryptor {

// A size as people read it: "512 bytes", "1.2 kB", "1.2 MB", "3.4 GB" (powers of 1000).
QString SizeText(uint64_t bytes);

// The line under the frames after a file operation went well, as
// "Encrypted to note.exe, 1.2 MB, 0.3 s". `output` is the path written;
// only its file name is shown.
QString FileStatusText(bool encrypted, const QString& output, uint64_t size, int64_t milliseconds);

// The same after a text operation: "Encrypted the text, 2.1 kB, 0.0 s".
QString TextStatusText(bool encrypted, uint64_t size, int64_t milliseconds);

}  // namespace cryptor
