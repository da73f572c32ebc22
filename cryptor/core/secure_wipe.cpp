#include "core/secure_wipe.h"

namespace cryptor {

void SecureWipe(void* data, size_t size) {
    // Writes through a volatile pointer cannot be elided, and the empty asm
    // with a memory clobber keeps the compiler from treating the bytes as
    // dead afterwards.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
#if defined(__GNUC__) || defined(__clang__)
    __asm__ __volatile__("" : : "r"(data) : "memory");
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
