// HuffmanEncode then HuffmanDecode gives the input back without a checksum
// error, and the block is byte for byte what the literal coder of the tests makes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../tests/huffman_reference.h"
#include "core/huffman.h"
#include "core/operation_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> input(data, data + size);
    std::vector<uint8_t> buffer = input;
    cryptor::HuffmanEncode(buffer);
    if (buffer != he3_reference::Encode(input)) std::abort();
    const cryptor::He3DecodeResult result = cryptor::HuffmanDecode(buffer);
    if (buffer != input || !result.checksumMatches) std::abort();
    return 0;
}
