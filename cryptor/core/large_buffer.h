#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cryptor {

// Gives `buffer` room for `size` bytes, asking the system to back large ones
// with huge pages. A 100 MB file otherwise costs some 25,000 page faults per
// buffer as it is first touched, which on a busy machine takes longer than
// the cipher itself. The contents are unchanged; resize as usual afterwards.
void ReserveLarge(std::vector<uint8_t>& buffer, size_t size);

}  // namespace cryptor
