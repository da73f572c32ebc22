#pragma once

#include <cstddef>
#include <cstdint>

// Byte positions and markers of the HE3 and stored blocks (integers little-endian).
namespace cryptor::he3 {

inline constexpr uint8_t kMagic0 = 0x48;        // "H"
inline constexpr uint8_t kMagic1 = 0x45;        // "E"
inline constexpr uint8_t kMagic3 = 0x0D;        // CR
inline constexpr uint8_t kKindStored = 0x30;    // "0": the input follows unchanged
inline constexpr uint8_t kKindHuffman = 0x33;   // "3": checksum, length, table, code bits, data

inline constexpr size_t kIdSize = 4;
inline constexpr size_t kChecksumOffset = 4;    // XOR of all uncompressed bytes
inline constexpr size_t kLengthOffset = 5;      // int32: uncompressed length n
inline constexpr size_t kCountOffset = 9;       // int16: number k of table entries
inline constexpr size_t kTableOffset = 11;      // k entries of (byte value, code length in bits)
inline constexpr size_t kTableEntrySize = 2;

// Inputs this long or longer do not fit the length field and are stored.
inline constexpr uint64_t kMaxCodedInput = uint64_t{1} << 31;

}  // namespace cryptor::he3
