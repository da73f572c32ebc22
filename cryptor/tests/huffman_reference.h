/*
 * Encode counts byte frequencies, merges the two lightest parentless nodes until one root remains,
 * collects every leaf's path through AssignCodes, and writes either a stored block (a four-byte
 * header followed by the raw bytes) or a coded block: header, XOR checksum, length, symbol table,
 * packed code bits and packed data. Decode reads these fields back, rebuilds a tree from the codes
 * and walks it one bit at a time. Every read goes through a bounds check that throws Damaged, and
 * the catch restores the input, so a failed decode leaves the buffer unchanged.
 */
#pragma once

// A literal, deliberately slow HE3 coder: node arrays, one scan over every node
// per merge, codes kept as arrays of single bits, bits set and tested through a
// table of weights, the data decoded by walking the tree one bit at a time. It
// follows the format's rules step by step so that the fast coder, which shares
// none of its code, can be compared with it on any input.

#include <cstdint>
#include <vector>

namespace he3_reference {

// Links are indices into the same node array, with -1 meaning none; value is -1 for inner nodes.
struct HuffmanNode {
    int16_t parent;
    int16_t rightChild;
    int16_t leftChild;
    int16_t value;
    int32_t weight;
};

// bits holds one bit per element, from the root down to the leaf; length 0 marks a byte value that
// has no code.
struct BitCode {
    uint8_t length = 0;
    uint8_t bits[256] = {};
};

// Bit j of a byte has weight kWeights[j], so bytes are filled from the least significant bit
// upward.
inline constexpr uint8_t kWeights[8] = {1, 2, 4, 8, 16, 32, 64, 128};

class BitPacker {
public:
    explicit BitPacker(std::vector<uint8_t>& out) : out_(out) {}
    // For example, Put(1), Put(0), Put(1) followed by End() emits the byte 5.
    void Put(uint8_t bit) {
        if (bit) current_ |= kWeights[index_];
        if (++index_ == 8) {
            out_.push_back(current_);
            current_ = 0;
            index_ = 0;
        }
    }
    // Pads the partial byte with zero bits; Encode calls it after the code table as well, so the
    // data bits start on a fresh byte, which Decode mirrors.
    void End() {
        if (index_ > 0) out_.push_back(current_);
        current_ = 0;
        index_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint8_t current_ = 0;
    int index_ = 0;
};

// path is passed by value, so each branch extends its own copy; a left step adds 0 and a right
// step adds 1.
inline void AssignCodes(const HuffmanNode* nodes, int node, BitCode path, BitCode* codes) {
    if (nodes[node].value >= 0) {
        codes[nodes[node].value] = path;
        return;
    }
    if (nodes[node].leftChild != -1) {
        BitCode left = path;
        left.bits[left.length++] = 0;
        AssignCodes(nodes, nodes[node].leftChild, left, codes);
    }
    if (nodes[node].rightChild != -1) {
        BitCode right = path;
        right.bits[right.length++] = 1;
        AssignCodes(nodes, nodes[node].rightChild, right, codes);
    }
}

inline std::vector<uint8_t> Stored(const std::vector<uint8_t>& input) {
    std::vector<uint8_t> out = {0x48, 0x45, 0x30, 0x0D};
    out.insert(out.end(), input.begin(), input.end());
    return out;
}

inline std::vector<uint8_t> Encode(const std::vector<uint8_t>& input) {
    const int64_t length = static_cast<int64_t>(input.size());
    if (length == 0) return Stored(input);

    int32_t counts[256] = {};
    for (uint8_t b : input) ++counts[b];

    static HuffmanNode nodes[512];
    int c = 0;
    for (int v = 0; v < 256; ++v) {
        if (counts[v] > 0) nodes[c++] = {-1, -1, -1, static_cast<int16_t>(v), counts[v]};
    }
    const int leaves = c;
    // Each merge removes two parentless nodes and adds one, so after leaves - 1 merges the single
    // root sits at index c - 1.
    for (int merge = 0; merge < leaves - 1; ++merge) {
        int f = -1, s = -1, considered = 0;
        // f and s end up as the two lightest parentless nodes; a newcomer replaces the heavier of
        // the two, or f on a tie, and equal weights keep the earlier index. For example, with
        // weights 5, 3 and 4, f moves from index 0 to index 2 while s stays at index 1.
        for (int i = 0; i < c; ++i) {
            if (nodes[i].parent != -1) continue;
            const int32_t w = nodes[i].weight;
            if (considered == 0) {
                f = i;
            } else if (considered == 1) {
                s = i;
            } else {
                const int32_t wf = nodes[f].weight, ws = nodes[s].weight;
                if (w < wf && w < ws) {
                    if (wf < ws)
                        s = i;
                    else
                        f = i;
                } else if (w < wf && w >= ws) {
                    f = i;
                } else if (w >= wf && w < ws) {
                    s = i;
                }
            }
            ++considered;
        }
        // f becomes the left child, so its codes gain bit 0, and s becomes the right child with
        // bit 1.
        nodes[c] = {-1, static_cast<int16_t>(s), static_cast<int16_t>(f), -1,
                    nodes[f].weight + nodes[s].weight};
        nodes[f].parent = static_cast<int16_t>(c);
        nodes[s].parent = static_cast<int16_t>(c);
        ++c;
    }

    static BitCode codes[256];
    for (auto& code : codes) code.length = 0;
    AssignCodes(nodes, c - 1, BitCode{}, codes);

    int64_t totalBits = 0;
    // Only the data bits are counted here; the header and the code table are left out of this
    // comparison.
    for (int v = 0; v < 256; ++v) totalBits += int64_t{codes[v].length} * counts[v];
    const int64_t packed = (totalBits + 7) / 8;
    // A single distinct byte value makes the root a leaf with a code of length 0, so packed is 0
    // and the block is stored.
    if (packed == 0 || packed > length) return Stored(input);

    uint8_t checksum = 0;
    for (uint8_t b : input) checksum ^= b;

    std::vector<uint8_t> out = {0x48, 0x45, 0x33, 0x0D, checksum};
    // The length is written in four bytes, least significant first; the entry count k follows in
    // two bytes, in the same order.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    int k = 0;
    for (int v = 0; v < 256; ++v) k += codes[v].length > 0;
    out.push_back(static_cast<uint8_t>(k));
    out.push_back(static_cast<uint8_t>(k >> 8));
    for (int v = 0; v < 256; ++v) {
        if (codes[v].length == 0) continue;
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(codes[v].length);
    }
    BitPacker packer(out);
    // All code bits are written in byte-value order, which is the order in which Decode reads them
    // back.
    for (int v = 0; v < 256; ++v) {
        for (int j = 0; j < codes[v].length; ++j) packer.Put(codes[v].bits[j]);
    }
    packer.End();
    for (uint8_t b : input) {
        for (int j = 0; j < codes[b].length; ++j) packer.Put(codes[b].bits[j]);
    }
    packer.End();
    return out;
}

// What decoding did: the buffer afterwards, whether it failed (buffer then
// unchanged), whether it flagged a checksum mismatch, and how many poll points
// it passed (after each block byte at a position divisible by 10000, then at
// every 10000th output byte of the checksum pass).
struct DecodeOutcome {
    std::vector<uint8_t> buffer;
    bool failed = false;
    bool checksumError = false;
    int polls = 0;
};

struct Damaged {};

inline DecodeOutcome Decode(const std::vector<uint8_t>& block) {
    DecodeOutcome result{block, false, false, 0};
    const int64_t length = static_cast<int64_t>(block.size());
    // Every access checks its bounds, so a short or truncated block throws Damaged rather than
    // reading past its end.
    auto at = [&](int64_t i) -> uint8_t {
        if (i < 0 || i >= length) throw Damaged{};
        return block[static_cast<size_t>(i)];
    };
    try {
        // Byte 2 is consulted only when bytes 0, 1 and 3 all match; a block that differs in any of
        // those three is still read as a coded block.
        if (at(0) == 0x48 && at(1) == 0x45 && at(3) == 0x0D) {
            if (at(2) == 0x30) {
                result.buffer.assign(block.begin() + 4, block.end());
                return result;
            }
            if (at(2) != 0x33) throw Damaged{};
        }
        const uint8_t checksum = at(4);
        // The cast to int32 makes a length of 2^31 or more negative, and such a length fails; a
        // length of 0 returns the block unchanged, without failing.
        const int32_t n = static_cast<int32_t>(uint32_t{at(5)} | (uint32_t{at(6)} << 8) |
                                               (uint32_t{at(7)} << 16) | (uint32_t{at(8)} << 24));
        if (n == 0) return result;
        if (n < 0) throw Damaged{};
        // A count with its top bit set becomes negative, so the table loop reads no entries at
        // all.
        const int16_t k = static_cast<int16_t>(uint16_t{at(9)} | (uint16_t{at(10)} << 8));

        static BitCode codes[256];
        for (auto& code : codes) code.length = 0;
        int64_t pos = 11;
        // When a value appears twice in the table, the later length overwrites the earlier one; a
        // length can reach at most 255, which fits in bits.
        for (int e = 0; e < k; ++e) {
            const uint8_t value = at(pos);
            codes[value].length = at(pos + 1);
            pos += 2;
        }
        int bitIndex = 0;
        for (int v = 0; v < 256; ++v) {
            for (int j = 0; j < codes[v].length; ++j) {
                codes[v].bits[j] = (at(pos) & kWeights[bitIndex]) ? 1 : 0;
                if (++bitIndex == 8) {
                    bitIndex = 0;
                    ++pos;
                }
            }
        }
        if (bitIndex > 0) ++pos;

        static HuffmanNode nodes[512];
        // Node 0 is the root, and each code is walked from it, adding any missing nodes; more than
        // 512 nodes in total throws.
        nodes[0] = {-1, -1, -1, -1, 0};
        int next = 1;
        for (int v = 0; v < 256; ++v) {
            if (codes[v].length == 0) continue;
            int node = 0;
            for (int j = 0; j < codes[v].length; ++j) {
                int16_t& link = codes[v].bits[j] ? nodes[node].rightChild : nodes[node].leftChild;
                if (link == -1) {
                    if (next > 511) throw Damaged{};
                    nodes[next] = {static_cast<int16_t>(node), -1, -1, -1, 0};
                    link = static_cast<int16_t>(next++);
                }
                node = link;
            }
            nodes[node].value = static_cast<int16_t>(v);
        }

        std::vector<uint8_t> out;
        int node = 0;
        bool done = false;
        // Decoding stops once n bytes have been produced, and any remaining bits are ignored. If
        // the block runs out first, nothing is thrown: the shorter output is kept, and only the
        // checksum can flag it.
        for (int64_t p = pos; p < length && !done; ++p) {
            const uint8_t byte = at(p);
            for (int j = 0; j < 8 && !done; ++j) {
                const int child = (byte & kWeights[j]) ? nodes[node].rightChild : nodes[node].leftChild;
                // A bit that leads to a missing branch makes the whole block fail.
                if (child == -1) throw Damaged{};
                node = child;
                if (nodes[node].value >= 0) {
                    out.push_back(static_cast<uint8_t>(nodes[node].value));
                    node = 0;
                    done = static_cast<int64_t>(out.size()) == n;
                }
            }
            // The block byte at index 9999 counts as the first poll point; no further points count
            // once decoding is done.
            if (!done && (p + 1) % 10000 == 0) ++result.polls;
        }
        uint8_t sum = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            // Polls fall at output indices 0, 10000, and so on, so 10001 output bytes give 2
            // polls.
            if (i % 10000 == 0) ++result.polls;
            sum ^= out[i];
        }
        result.checksumError = sum != checksum;
        result.buffer = std::move(out);
    } catch (const Damaged&) {
        result.buffer = block;
        result.failed = true;
    }
    return result;
}

}  // namespace he3_reference
