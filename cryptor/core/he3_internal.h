#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/he3_bit_io.h"
#include "core/huffman.h"
#include "core/operation_status.h"

// Shared by the HE3 encoder and decoder; not for other code.
namespace cryptor::he3 {

[[noreturn]] inline void FailDamaged(const char* why) {
    throw HuffmanError(kHuffmanErrorSource, kHuffmanErrorNumber,
                       std::string("The data either was not compressed with HE3 or is corrupt (") +
                           why + ")");
}

// The counting pass polls every 1000 input bytes, every other pass every 10000.
inline constexpr size_t kCountPollStep = 1000;
inline constexpr size_t kPassPollStep = 10000;

// A poll point of a whole-buffer pass; without a context there is none.
inline bool Polled(OperationContext* context, double percent) {
    return context != nullptr && context->Poll(percent);
}

// XOR of all bytes in one go.
inline uint8_t XorOf(const uint8_t* data, size_t size) {
    uint64_t wide = 0;
    uint8_t x = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) wide ^= Load64(data + i);
    for (; i < size; ++i) x ^= data[i];
    for (int b = 0; b < 8; ++b) x ^= static_cast<uint8_t>(wide >> (8 * b));
    return x;
}

// The same between poll points, filling `band`. Returns false when cancelled.
inline bool Checksum(const uint8_t* data, size_t size, ProgressBand band, OperationContext* context,
                     uint8_t& sum) {
    if (context == nullptr) {
        sum = XorOf(data, size);
        return true;
    }
    uint8_t x = 0;
    for (size_t start = 0; start < size; start += kPassPollStep) {
        if (context->Poll(band.At(static_cast<double>(start) / static_cast<double>(size))))
            return false;
        x ^= XorOf(data + start, std::min(size - start, kPassPollStep));
    }
    sum = x;
    return true;
}

inline int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                (uint32_t{p[3]} << 24));
}

inline int16_t ReadInt16(const uint8_t* p) {
    return static_cast<int16_t>(uint16_t{p[0]} | (uint16_t{p[1]} << 8));
}

}  // namespace cryptor::he3
