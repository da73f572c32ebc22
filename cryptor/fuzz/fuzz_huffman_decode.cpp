// HuffmanDecode on arbitrary bytes: never out of bounds, and exactly what the
// literal bit-at-a-time coder of the tests does (same bytes, same failures,
// same checksum verdict, same number of poll points passed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "../tests/huffman_reference.h"
#include "core/huffman.h"
#include "core/operation_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> block(data, data + size);
    std::vector<uint8_t> buffer = block;
    bool failed = false;
    cryptor::ErrorNumber = 0;
    int polls = 0;
    cryptor::StatusHooks hooks;
    hooks.processEvents = [&polls] { ++polls; };
    cryptor::SetStatusHooks(std::move(hooks));
    try {
        cryptor::HuffmanDecode(buffer);
    } catch (const cryptor::HuffmanError&) {
        failed = true;
        if (buffer != block) std::abort();
    }
    cryptor::ClearStatusHooks();
    const he3_reference::DecodeOutcome expected = he3_reference::Decode(block);
    if (failed != expected.failed) std::abort();
    if (buffer != expected.buffer) std::abort();
    if ((cryptor::ErrorNumber == 5) != expected.checksumError) std::abort();
    if (polls != expected.polls) std::abort();
    return 0;
}
