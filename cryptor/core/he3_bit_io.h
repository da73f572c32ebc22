#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Little-endian words and the bit stream of HE3 blocks: the first bit of a
// section goes into weight 1 of its first byte.
namespace cryptor::he3 {

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline void Store32(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}

inline void Store64(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

// Collects codes in a 64-bit accumulator and stores whole words; the target
// needs 8 bytes of slack past the last byte it will really hold. The pending
// bits (fewer than 8 after a flush) can be carried from one target to the next.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out, uint64_t pending = 0, uint64_t pendingBits = 0)
        : out_(out), acc_(pending), used_(pendingBits) {}

    // Adds a code of up to 56 - pending bits; Flush() must follow before the
    // accumulator could overflow (the caller groups codes accordingly).
    void Put(uint64_t bits, uint64_t length) {
        acc_ |= bits << used_;
        used_ += length;
    }
    // Writes the complete bytes, keeping at most 7 pending bits.
    void Flush() {
        Store64(out_, acc_);
        out_ += used_ >> 3;
        acc_ >>= used_ & ~7u;
        used_ &= 7;
    }
    // Writes the partly filled last byte (its high bits are 0) and returns the end.
    uint8_t* Finish() {
        Flush();
        if (used_) {
            Store64(out_, acc_);
            ++out_;
        }
        used_ = 0;
        acc_ = 0;
        return out_;
    }

    uint8_t* position() const { return out_; }
    uint64_t pending() const { return acc_; }
    uint64_t pendingBits() const { return used_; }

private:
    uint8_t* out_;
    uint64_t acc_;
    uint64_t used_;
};

}  // namespace cryptor::he3
