// Base64Encode then Base64Decode gives the input back, at any line length;
// the encoding holds only alphabet, "=" and CR LF pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const auto lineLength = static_cast<int16_t>(data[0] | (data[1] << 8));
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string text = cryptor::Base64Encode(bytes, lineLength);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
        const bool lineBreak = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (lineBreak) {
            ++i;
            continue;
        }
        if (!alphabet) std::abort();
    }
    if (cryptor::Base64Decode(text) != bytes) std::abort();
    return 0;
}
