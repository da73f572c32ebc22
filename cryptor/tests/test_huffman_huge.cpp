// An input of 2^31 bytes does not fit the HE3 length field (32-bit signed) and
// must become a stored block rather than a block with a wrapped length. Needs
// about 4.5 GiB; skipped on machines with less memory available.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/huffman.h"
#include "core/operation_status.h"

namespace {

uint64_t AvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit) {
        if (key == "MemAvailable:") return kib * 1024;
    }
    return 0;
}

TEST(HuffmanHuge, InputOf2To31BytesIsStored) {
    constexpr size_t kSize = size_t{1} << 31;
    if (AvailableMemory() < (uint64_t{6} << 30)) GTEST_SKIP() << "needs 6 GiB of free memory";

    // Two values, so that a smaller input would be coded.
    std::vector<uint8_t> buffer(kSize, 'a');
    buffer[12345] = 'b';
    cryptor::HuffmanEncode(buffer);
    ASSERT_EQ(buffer.size(), kSize + 4);
    EXPECT_EQ(buffer[0], 0x48);
    EXPECT_EQ(buffer[1], 0x45);
    EXPECT_EQ(buffer[2], 0x30);
    EXPECT_EQ(buffer[3], 0x0D);
    EXPECT_EQ(buffer[4 + 12345], 'b');

    const cryptor::He3DecodeResult result = cryptor::HuffmanDecode(buffer);
    ASSERT_EQ(buffer.size(), kSize);
    EXPECT_EQ(buffer[12345], 'b');
    EXPECT_EQ(buffer[kSize - 1], 'a');
    EXPECT_TRUE(result.checksumMatches);
}

}  // namespace
