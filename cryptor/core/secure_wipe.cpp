#include "core/secure_wipe.h"

#include <cstring>

namespace cryptor {

void SecureWipe(void* data, size_t size) {
    // A plain memset, at the speed of one (the file flows wipe every piece
    // they decipher). The empty asm that may read the bytes through `data`
    // keeps the compiler from treating the memset as dead.
    std::memset(data, 0, size);
#if defined(__GNUC__) || defined(__clang__)
    __asm__ __volatile__("" : : "r"(data) : "memory");
#else
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
#endif
}

void SecureWipe(std::string& text) {
    // Short strings live inside the object, long ones on the heap; the
    // capacity covers both, including bytes left from earlier, longer content.
    text.resize(text.capacity());
    SecureWipe(text.data(), text.size());
    text.clear();
}

}  // namespace cryptor
