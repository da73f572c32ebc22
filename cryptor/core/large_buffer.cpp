#include "core/large_buffer.h"

#include <sys/mman.h>

namespace cryptor {

namespace {
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
}

void ReserveLarge(std::vector<uint8_t>& buffer, size_t size) {
    buffer.reserve(size);
    // Only whole huge pages inside the untouched tail can be advised; the
    // advice is a hint, so a system without huge pages simply ignores it.
    const auto begin = reinterpret_cast<uintptr_t>(buffer.data()) + buffer.size();
    const auto end = reinterpret_cast<uintptr_t>(buffer.data()) + buffer.capacity();
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = end & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace cryptor
