#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// HE3 blocks made and read piece by piece, for inputs that are never held in
// memory whole. The bytes are exactly those of HuffmanEncode and HuffmanDecode
// on the whole input. These run no poll points and touch nothing shared, so
// they may run on any thread.
namespace cryptor {

// The first pass over an input: its length, byte counts and XOR checksum.
// An input of 2^31 bytes or more is always stored and needs no first pass:
// Uncounted(length) stands for it.
struct He3Counts {
    std::array<uint64_t, 256> counts{};
    uint64_t length = 0;
    uint8_t checksum = 0;
    bool counted = true;

    static He3Counts Uncounted(uint64_t length);

    void Add(const uint8_t* data, size_t size);
};

// The second pass: the block's head, then the code of every input byte in
// order. The plan (stored or coded, and the codes) comes from the counts of
// the first pass; the input must then be the same bytes again. Code() checks
// that it is: a byte without a code, more bytes than counted, or (in
// Finish()) fewer bytes or another checksum throw std::runtime_error.
class He3StreamEncoder {
public:
    explicit He3StreamEncoder(const He3Counts& counts);
    ~He3StreamEncoder();
    He3StreamEncoder(const He3StreamEncoder&) = delete;
    He3StreamEncoder& operator=(const He3StreamEncoder&) = delete;

    bool Stored() const;
    // The most input bytes whose codes fit in `outputBytes` bytes.
    size_t InputFor(size_t outputBytes) const;
    // Identification, header, code table and code bits (just the
    // identification for a stored block).
    const std::vector<uint8_t>& Head() const;
    // Appends the block bytes for the next `size` input bytes to `out`.
    void Code(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
    // Appends the partly filled last byte, if any, and checks the input's end.
    void Finish(std::vector<uint8_t>& out);

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
};

// Reads a block of a known total length as its bytes arrive and hands the
// restored bytes to `sink` in pieces. Throws HuffmanError on the blocks
// HuffmanDecode refuses (as soon as the damage is seen). A coded block
// claiming no bytes restores to the block itself, as HuffmanDecode leaves it.
class He3StreamDecoder {
public:
    using Sink = std::function<void(const uint8_t* data, size_t size)>;
    He3StreamDecoder(uint64_t blockLength, Sink sink);
    ~He3StreamDecoder();
    He3StreamDecoder(const He3StreamDecoder&) = delete;
    He3StreamDecoder& operator=(const He3StreamDecoder&) = delete;

    // The next bytes of the block; all of them together are blockLength bytes.
    void Feed(const uint8_t* data, size_t size);
    // After the last Feed: restores what is left and flushes it to the sink.
    void Finish();

    // Once finished: true when the block is coded (not stored) and its
    // identification has a kind other than stored while its length field is 0.
    bool ClaimsNoBytes() const;
    bool ChecksumMatches() const;
    // Bytes of the block taken so far, 0..blockLength.
    uint64_t Fed() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace cryptor
