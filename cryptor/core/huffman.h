#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// HE3: the static Huffman format that everything is compressed with before it
// is enciphered. A block is either
//   stored:  48 45 30 0D, then the input bytes unchanged, or
//   HE3:     48 45 33 0D, XOR checksum (1 byte), length n (int32 LE),
//            k (int16 LE), k table entries (value, code length) in ascending
//            value order, the code bits of those values in table order, then the
//            code of every input byte; bits fill each byte from weight 1 upwards.
// The layout constants live in he3_block_layout.h; docs/cryptor-file-format.md
// shows a whole block byte by byte, and test_huffman.cpp checks such blocks.
namespace cryptor {

// Why HuffmanDecode could not decode a block. The buffer is then unchanged.
// source() and number() identify the failure the way the flows report it.
class HuffmanError : public std::runtime_error {
public:
    HuffmanError(std::string source, int32_t number, const std::string& message)
        : std::runtime_error(message), source_(std::move(source)), number_(number) {}
    const std::string& source() const { return source_; }
    int32_t number() const { return number_; }

private:
    std::string source_;
    int32_t number_;
};

// Source and number carried by every HuffmanError.
inline constexpr const char* kHuffmanErrorSource = "HuffmanDecode()";
inline constexpr int32_t kHuffmanErrorNumber = static_cast<int32_t>(0x80040000u);  // -2147221504

struct OperationContext;

// Compresses the whole vector in place into a stored or HE3 block. A stored
// block is chosen when coding would not pay (one distinct value, or packed data
// longer than the input) and for inputs of 2^31 bytes or more, whose length the
// header cannot hold. With a context the bar runs through bands::kHe3Counting,
// kHe3Checksum and kHe3Coding (0..50); on cancel the vector is left unchanged
// and the result is false.
bool HuffmanEncode(std::vector<uint8_t>& buffer, OperationContext* context = nullptr);

// What HuffmanDecode reports.
struct He3DecodeResult {
    bool cancelled = false;       // the vector is unchanged
    bool empty = false;           // the block claims no bytes: the vector is left as it was
    bool checksumMatches = true;  // false: the restored bytes differ from the block's checksum
};

// Restores the bytes of a stored or HE3 block in place; the restored bytes are
// there even when their checksum does not match (error 5 for the callers). A
// block whose length field is 0 is left as it is. A block that does not start
// with "HE", any byte, CR is read as HE3 all the same. Odd tables are read as
// they stand: a later entry for a value replaces an earlier one, a length of 0
// gives no code, a negative count no entries, and a code that is a prefix of
// another wins over it. Data ending early gives fewer bytes than announced.
// Throws HuffmanError, with the vector unchanged, on an unknown kind ("HE", not
// "0" or "3", CR) and on a damaged block: cut short before its data, a negative
// length, a table needing more than 512 tree nodes, or a code not in the table.
// Never reads or writes outside the vector, whatever it holds. With a context
// the bar runs from 45 up (bands::kHe3Decoding, kHe3DecodedChecksum).
He3DecodeResult HuffmanDecode(std::vector<uint8_t>& buffer, OperationContext* context = nullptr);

// The same on byte texts (one byte per character), as the text flow carries them.
std::string HuffmanEncodeString(std::string_view bytes);
std::string HuffmanDecodeString(std::string_view bytes, He3DecodeResult* result = nullptr);

}  // namespace cryptor
