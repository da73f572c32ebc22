// Base64Decode on arbitrary text: never out of bounds, never more than three
// bytes per four characters, and what it yields encodes back to text that
// decodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string bytes = cryptor::Base64Decode(text);
    if (bytes.size() > size / 4 * 3) std::abort();
    if (cryptor::Base64Decode(cryptor::Base64Encode(bytes, 60)) != bytes) std::abort();
    return 0;
}
