// HuffmanDecode on arbitrary bytes: never out of bounds, and exactly what the
// literal bit-at-a-time coder of the tests does (same bytes, same failures,
// same checksum verdict, same number of poll points passed). The decode that
// follows a producer must agree too, reading only the bytes promised to it.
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

    // Bytes not yet promised hold their complement, so reading ahead shows.
    std::vector<uint8_t> visible(block.size());
    for (size_t i = 0; i < block.size(); ++i) visible[i] = static_cast<uint8_t>(~block[i]);
    size_t shown = 0;
    cryptor::ErrorNumber = 0;
    cryptor::FollowedDecode followed;
    bool followedFailed = false;
    try {
        followed = cryptor::HuffmanDecodeFollowing(visible.data(), visible.size(), [&](size_t n) {
            if (n > block.size()) std::abort();
            for (; shown < n; ++shown) visible[shown] = block[shown];
            return true;
        });
    } catch (const cryptor::HuffmanError&) {
        followedFailed = true;
    }
    if (cryptor::ErrorNumber != 0) std::abort();
    if (followedFailed) {
        if (!expected.failed) std::abort();
    } else if (followed.taken) {
        if (expected.failed || followed.stopped) std::abort();
        if (followed.bytes != expected.buffer) std::abort();
        if (followed.checksumMatches == expected.checksumError) std::abort();
    }
    return 0;
}
