// HuffmanDecode on arbitrary bytes: never out of bounds, and exactly what the
// literal bit-at-a-time coder of the tests does (same bytes, same failures,
// same checksum verdict, same number of poll points passed). The streamed
// decoder of the file flow, fed in pieces whose size the input picks, must
// agree too.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "../tests/huffman_reference.h"
#include "core/he3_stream.h"
#include "core/huffman.h"
#include "core/operation_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> block(data, data + size);
    std::vector<uint8_t> buffer = block;
    bool failed = false;
    int polls = 0;
    cryptor::OperationContext context;
    context.processEvents = [&polls] { ++polls; };
    cryptor::He3DecodeResult result;
    try {
        result = cryptor::HuffmanDecode(buffer, &context);
    } catch (const cryptor::HuffmanError&) {
        failed = true;
        if (buffer != block) std::abort();
    }
    const he3_reference::DecodeOutcome expected = he3_reference::Decode(block);
    if (failed != expected.failed) std::abort();
    if (buffer != expected.buffer) std::abort();
    if (!result.checksumMatches != expected.checksumError) std::abort();
    if (polls != expected.polls) std::abort();

    std::vector<uint8_t> streamed;
    cryptor::He3StreamDecoder decoder(block.size(), [&](const uint8_t* d, size_t n) {
        streamed.insert(streamed.end(), d, d + n);
    });
    const size_t piece = size > 0 ? 1 + data[size - 1] % 97 : 1;
    bool streamFailed = false;
    try {
        for (size_t at = 0; at < size; at += piece) decoder.Feed(data + at, std::min(piece, size - at));
        decoder.Finish();
    } catch (const cryptor::HuffmanError&) {
        streamFailed = true;
    }
    if (streamFailed != expected.failed) std::abort();
    if (!streamFailed) {
        if (streamed != expected.buffer) std::abort();
        if (!result.empty && !decoder.ChecksumMatches() != expected.checksumError) std::abort();
    }
    return 0;
}
