#include "core/huffman.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>

#include "core/he3_block_layout.h"
#include "core/operation_status.h"

namespace cryptor {

namespace {

using namespace he3;

// ---------------------------------------------------------------------------
// Little-endian access and the bit stream (first bit in weight 1 of its byte).

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline void Store64(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

// Collects codes in a 64-bit accumulator and stores whole words; the target
// needs 8 bytes of slack past the last byte it will really hold.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : out_(out) {}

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

private:
    uint8_t* out_;
    uint64_t acc_ = 0;
    uint64_t used_ = 0;
};

[[noreturn]] void FailDamaged(const char* why) {
    throw HuffmanError(kHuffmanErrorSource, kHuffmanErrorNumber,
                       std::string("The data either was not compressed with HE3 or is corrupt (") +
                           why + ")");
}

// The counting pass polls every 1000 input bytes, every other pass every 10000.
constexpr size_t kCountPollStep = 1000;
constexpr size_t kPassPollStep = 10000;

// ---------------------------------------------------------------------------
// Encoder

struct Code {
    uint64_t bits = 0;    // first bit of the code in bit 0
    unsigned length = 0;  // 0 for values that do not occur
};

struct HuffmanNode {
    int16_t parent;
    int16_t rightChild;  // reached by a 1 bit
    int16_t leftChild;   // reached by a 0 bit
    int16_t value;       // -1 for an inner node
    int32_t weight;
};

// Counts byte values in slices between poll points. Four tables break the
// store-to-load chains on runs of one value. Returns false when cancelled.
bool CountValues(const uint8_t* in, size_t n, std::array<uint32_t, 256>& counts) {
    std::array<std::array<uint32_t, 256>, 4> part{};
    for (size_t start = 0; start < n; start += kCountPollStep) {
        if (PollProgress(static_cast<double>(start) / static_cast<double>(n) * 3)) return false;
        const size_t end = std::min(n, start + kCountPollStep);
        size_t i = start;
        for (; i + 4 <= end; i += 4) {
            ++part[0][in[i]];
            ++part[1][in[i + 1]];
            ++part[2][in[i + 2]];
            ++part[3][in[i + 3]];
        }
        for (; i < end; ++i) ++part[0][in[i]];
    }
    for (int v = 0; v < 256; ++v) counts[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
    return true;
}

// Builds the tree by the merge rule that fixes the format's codes: each merge
// scans the parentless nodes in index order keeping two candidates f and s; a
// node of equal weight never displaces a candidate, and a node lighter than
// both displaces the heavier one (f when they weigh the same). f becomes the
// 0 (left) child, s the 1 (right) child. A generic priority queue breaks ties
// differently and would produce other, incompatible codes. Returns the root.
int BuildTree(std::array<HuffmanNode, 512>& nodes, int leaves) {
    std::array<int16_t, 256> open;  // parentless nodes, ascending index
    int openCount = leaves;
    for (int i = 0; i < leaves; ++i) open[i] = static_cast<int16_t>(i);
    int next = leaves;
    for (int merge = 1; merge < leaves; ++merge) {
        int f = 0, s = 1;  // positions in `open`
        for (int j = 2; j < openCount; ++j) {
            const int32_t w = nodes[open[j]].weight;
            const int32_t wf = nodes[open[f]].weight;
            const int32_t ws = nodes[open[s]].weight;
            if (w < wf && w < ws) {
                (wf < ws ? s : f) = j;
            } else if (w < wf) {
                f = j;
            } else if (w < ws) {
                s = j;
            }
        }
        const int16_t fi = open[f], si = open[s];
        nodes[next] = {-1, si, fi, -1, nodes[fi].weight + nodes[si].weight};
        nodes[fi].parent = nodes[si].parent = static_cast<int16_t>(next);
        // Drop both candidates, keep the order, and append the new node (the highest index).
        int out = 0;
        for (int j = 0; j < openCount; ++j) {
            if (j != f && j != s) open[out++] = open[j];
        }
        open[out++] = static_cast<int16_t>(next);
        openCount = out;
        ++next;
    }
    return next - 1;
}

// Codes by a depth-first walk, 0 to the left child first. A Huffman tree of
// depth d needs a total weight of at least the Fibonacci number F(d + 2), and
// F(47) > 2^31, so the codes of a codable input are at most 44 bits long.
void AssignCodes(const std::array<HuffmanNode, 512>& nodes, int root, std::array<Code, 256>& codes) {
    struct Item {
        int node;
        uint64_t bits;
        unsigned length;
    };
    std::array<Item, 512> stack;
    int top = 0;
    stack[top++] = {root, 0, 0};
    while (top > 0) {
        const Item it = stack[--top];
        const HuffmanNode& node = nodes[it.node];
        if (node.value >= 0) {
            codes[node.value] = {it.bits, it.length};
            continue;
        }
        // Pushed right first so that the left subtree is finished first.
        if (node.rightChild != -1)
            stack[top++] = {node.rightChild, it.bits | (uint64_t{1} << it.length), it.length + 1};
        if (node.leftChild != -1) stack[top++] = {node.leftChild, it.bits, it.length + 1};
    }
}

// A code and its length in one word for the hot loop: length in bits 0..5,
// the code's bits from bit 6 up (codes are at most 44 bits long).
using PackedCodes = std::array<uint64_t, 256>;

// Writes the code of every input byte between poll points. Codes are grouped
// `Group` at a time so that one 64-bit store serves several of them. The writer
// is worked on as a local copy: stores through a byte pointer could alias it.
template <int Group>
bool WriteDataBits(const uint8_t* in, size_t n, const PackedCodes& codes, BitWriter& writer) {
    BitWriter w = writer;
    for (size_t start = 0; start < n; start += kPassPollStep) {
        const double percent = static_cast<double>(start) / static_cast<double>(n) * 44 + 3 + 3;
        if (PollProgress(percent)) return false;
        const size_t end = std::min(n, start + kPassPollStep);
        size_t i = start;
        for (; i + Group <= end; i += Group) {
            for (int g = 0; g < Group; ++g) {
                const uint64_t c = codes[in[i + g]];
                w.Put(c >> 6, c & 63);
            }
            w.Flush();
        }
        for (; i < end; ++i) {
            w.Put(codes[in[i]] >> 6, codes[in[i]] & 63);
            w.Flush();
        }
    }
    writer = w;
    return true;
}

bool WriteDataBitsGrouped(const uint8_t* in, size_t n, const std::array<Code, 256>& codes,
                          unsigned maxLength, BitWriter& w) {
    PackedCodes packed;
    for (int v = 0; v < 256; ++v) packed[v] = (codes[v].bits << 6) | codes[v].length;
    // At most 7 bits stay pending after a flush, so 56 more always fit.
    switch (std::clamp(56u / maxLength, 1u, 8u)) {
        case 1: return WriteDataBits<1>(in, n, packed, w);
        case 2: return WriteDataBits<2>(in, n, packed, w);
        case 3: return WriteDataBits<3>(in, n, packed, w);
        case 4: return WriteDataBits<4>(in, n, packed, w);
        case 5: return WriteDataBits<5>(in, n, packed, w);
        case 6: return WriteDataBits<6>(in, n, packed, w);
        case 7: return WriteDataBits<7>(in, n, packed, w);
        default: return WriteDataBits<8>(in, n, packed, w);
    }
}

// XOR of all bytes in one go.
uint8_t XorOf(const uint8_t* data, size_t size) {
    uint64_t wide = 0;
    uint8_t x = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) wide ^= Load64(data + i);
    for (; i < size; ++i) x ^= data[i];
    for (int b = 0; b < 8; ++b) x ^= static_cast<uint8_t>(wide >> (8 * b));
    return x;
}

// The same between poll points; `percent` maps a position to the bar.
// Returns false when cancelled.
template <typename Percent>
bool Checksum(const uint8_t* data, size_t size, Percent percent, uint8_t& sum) {
    uint8_t x = 0;
    for (size_t start = 0; start < size; start += kPassPollStep) {
        if (PollProgress(percent(static_cast<double>(start) / static_cast<double>(size)))) return false;
        x ^= XorOf(data + start, std::min(size - start, kPassPollStep));
    }
    sum = x;
    return true;
}

std::vector<uint8_t> StoredBlock(const std::vector<uint8_t>& input) {
    std::vector<uint8_t> block(kIdSize + input.size());
    block[0] = kMagic0;
    block[1] = kMagic1;
    block[2] = kKindStored;
    block[3] = kMagic3;
    if (!input.empty()) std::memcpy(block.data() + kIdSize, input.data(), input.size());
    return block;
}

// ---------------------------------------------------------------------------
// Decoder

// The tree the decoder rebuilds from the code table. It keeps whatever a
// damaged table describes (codes that are prefixes of others, duplicates); the
// walk simply stops at the first node on the path that carries a value.
struct DecodeTree {
    static constexpr int kMaxNodes = 512;
    std::array<int16_t, kMaxNodes> child[2];  // [0] left (bit 0), [1] right (bit 1)
    std::array<int16_t, kMaxNodes> value;
    int used = 1;
};

// One entry per `bits`-bit look-ahead, telling what walking those bits from the
// root does first: reach a value, step to a missing child, or stay inside the
// tree after all of them.
enum EntryKind : uint32_t { kLeaf = 0, kDeeper = 1, kMissing = 2 };
inline uint32_t MakeEntry(EntryKind kind, unsigned payload, unsigned length) {
    return (uint32_t{kind} << 24) | (payload << 8) | length;
}
inline EntryKind KindOf(uint32_t e) { return static_cast<EntryKind>(e >> 24); }
inline unsigned PayloadOf(uint32_t e) { return (e >> 8) & 0xFFFF; }
inline unsigned LengthOf(uint32_t e) { return e & 0xFF; }

constexpr unsigned kMaxLookupBits = 12;

struct LookupTable {
    unsigned bits = 1;
    std::vector<uint32_t> entries;
    // The same look-ahead, answering up to two whole codes at once for the hot
    // loop: total length in bits 0..7, the values in bits 8..15 and 16..23,
    // kTwoCodes when the second is there, kNotLeaf when the first code is not
    // decided by a value within the look-ahead (the single entry then tells).
    std::vector<uint32_t> pairs;
    static constexpr uint32_t kTwoCodes = 1u << 24;
    static constexpr uint32_t kNotLeaf = 1u << 25;
};

void FillPairs(LookupTable& table) {
    const size_t size = table.entries.size();
    table.pairs.resize(size);
    for (size_t i = 0; i < size; ++i) {
        const uint32_t first = table.entries[i];
        if (KindOf(first) != kLeaf) {
            table.pairs[i] = LookupTable::kNotLeaf;
            continue;
        }
        const unsigned used = LengthOf(first);
        uint32_t pair = (PayloadOf(first) << 8) | used;
        // The entry for the remaining bits is valid when its code fits in them:
        // it depends only on its own first LengthOf() bits.
        const uint32_t second = table.entries[i >> used];
        if (KindOf(second) == kLeaf && used + LengthOf(second) <= table.bits) {
            pair = (PayloadOf(first) << 8) | (PayloadOf(second) << 16) | LookupTable::kTwoCodes |
                   (used + LengthOf(second));
        }
        table.pairs[i] = pair;
    }
}

void FillLookup(const DecodeTree& tree, LookupTable& table, int node, unsigned depth, uint32_t path) {
    for (uint32_t bit = 0; bit < 2; ++bit) {
        const uint32_t p = path | (bit << depth);
        const int child = tree.child[bit][node];
        const unsigned d = depth + 1;
        uint32_t entry;
        if (child == -1) {
            entry = MakeEntry(kMissing, 0, d);
        } else if (tree.value[child] >= 0) {
            entry = MakeEntry(kLeaf, static_cast<unsigned>(tree.value[child]), d);
        } else if (d < table.bits) {
            FillLookup(tree, table, child, d, p);
            continue;
        } else {
            entry = MakeEntry(kDeeper, static_cast<unsigned>(child), d);
        }
        // Every look-ahead whose first d bits are this path gets the entry.
        for (uint32_t high = 0; high < (1u << (table.bits - d)); ++high)
            table.entries[p | (high << d)] = entry;
    }
}

unsigned TreeDepth(const DecodeTree& tree, int node) {
    if (node == -1 || tree.value[node] >= 0) return 0;
    return 1 + std::max(TreeDepth(tree, tree.child[0][node]), TreeDepth(tree, tree.child[1][node]));
}

// Decodes the data section. Cancel leaves everything to the caller (returns
// false); a step to a missing child throws.
class DataDecoder {
public:
    // `await`, when given, replaces the window's poll points: before reading on
    // past a poll point the decoder waits until the block's first n bytes are
    // readable (false: stop), and draws nothing.
    DataDecoder(const DecodeTree& tree, const LookupTable& table, const uint8_t* data,
                size_t dataLen, size_t dataStart, size_t blockLen, size_t wanted, uint8_t* out,
                const std::function<bool(size_t)>* await)
        : await_(await),
          tree_(tree),
          table_(table),
          data_(data),
          dataStart_(dataStart),
          blockLen_(blockLen),
          wanted_(wanted),
          out_(out),
          totalBits_(uint64_t{dataLen} * 8),
          fastEndBits_(dataLen >= 8 ? uint64_t{dataLen - 7} * 8 : 0) {
        // Poll after the byte at 1-based block position p when p mod 10000 = 0.
        nextPollPos_ = (dataStart_ / kPassPollStep + 1) * kPassPollStep;
        UpdateLimit();
    }

    // Returns false when cancelled; produced() tells how many bytes are out.
    bool Run() {
        if (await_ && !ReadAhead()) return false;
        while (produced_ < wanted_) {
            FastRun();
            if (produced_ >= wanted_) break;
            // A poll is due once the bits of its byte are all consumed.
            if (bit_ >= limitBits_) {
                if (Poll()) return false;
                continue;
            }
            if (bit_ >= totalBits_) break;  // input ended: fewer bytes than announced
            if (!CarefulStep()) return false;
        }
        return true;
    }

    size_t produced() const { return produced_; }

private:
    void UpdateLimit() {
        limitBits_ = nextPollPos_ <= blockLen_ ? uint64_t{nextPollPos_ - dataStart_} * 8 : UINT64_MAX;
    }

    bool Poll() {
        const double percent =
            static_cast<double>(nextPollPos_) / static_cast<double>(blockLen_) * 50 + 45;
        nextPollPos_ += kPassPollStep;
        UpdateLimit();
        if (await_) return !ReadAhead();
        return PollProgress(percent);
    }

    // Until the next poll point the decoder reads at most to that point, plus
    // one 8-byte load and one code of up to 255 bits across it.
    bool ReadAhead() { return (*await_)(nextPollPos_ + 64); }

    // Runs the polls that the literal bit-by-bit walk would run before it gets
    // to the bit at `bit` (the last bit of a code, or the step that fails).
    bool PollsBefore(uint64_t bit) {
        while (bit >= limitBits_) {
            if (Poll()) return true;
        }
        return false;
    }

    // Table-driven decoding while 8 bytes can be read and no poll point or
    // unusual entry is in the way.
    void FastRun() {
        const uint64_t limit = limitBits_;
        const uint64_t stop = std::min(limit, fastEndBits_);
        const unsigned lookupBits = table_.bits;
        const uint64_t mask = (uint64_t{1} << lookupBits) - 1;
        const uint32_t* entries = table_.entries.data();
        const uint32_t* pairs = table_.pairs.data();
        const uint8_t* data = data_;
        uint8_t* out = out_;  // locals: byte stores may alias any member
        uint64_t bit = bit_;
        size_t o = produced_;
        const size_t wanted = wanted_;
        for (;;) {
            // Four look-ups from one load, each good for one or two codes: a
            // look-up spans at most lookupBits (12) bits, so all four lie within
            // the 57 bits a load provides, and none can reach past `stop`.
            while (bit + 4 * lookupBits <= stop && wanted - o >= 8) {
                const uint64_t word = Load64(data + (bit >> 3)) >> (bit & 7);
                unsigned used = 0;
                int step = 0;
                for (; step < 4; ++step) {
                    const uint32_t e = pairs[(word >> used) & mask];
                    if (e & LookupTable::kNotLeaf) break;
                    // Both bytes are written; the second counts only with kTwoCodes.
                    // o + 8 <= wanted, and o < bit keeps it inside the output.
                    out[o] = static_cast<uint8_t>(e >> 8);
                    out[o + 1] = static_cast<uint8_t>(e >> 16);
                    o += 1 + ((e >> 24) & 1);
                    used += e & 0xFF;
                }
                bit += used;
                if (step < 4) {
                    bit_ = bit;
                    produced_ = o;
                    return;  // a long code or a missing child: the careful step takes it
                }
            }
            // Close to a poll point, the end of the fast region or the wanted
            // count: one code at a time, stopping before anything unusual.
            if (bit >= stop || o >= wanted) break;
            const uint64_t word = Load64(data + (bit >> 3)) >> (bit & 7);
            const uint32_t e = entries[word & mask];
            const uint64_t end = bit + LengthOf(e);
            if (KindOf(e) != kLeaf || end > limit) break;
            out[o++] = static_cast<uint8_t>(PayloadOf(e));
            bit = end;
        }
        bit_ = bit;
        produced_ = o;
    }

    unsigned BitAt(uint64_t bit) const { return (data_[bit >> 3] >> (bit & 7)) & 1u; }

    // Decodes one code bit by bit (with the table for its start when 8 bytes
    // are readable), keeping the order of polls, output, end of input and
    // failure exactly as a walk over every bit would. Returns false when cancelled.
    bool CarefulStep() {
        int node = 0;
        uint64_t bit = bit_;
        if (bit < fastEndBits_) {
            const uint64_t word = Load64(data_ + (bit >> 3)) >> (bit & 7);
            const uint32_t e = table_.entries[word & ((uint64_t{1} << table_.bits) - 1)];
            const uint64_t end = bit + LengthOf(e);
            switch (KindOf(e)) {
                case kLeaf: return Emit(static_cast<uint8_t>(PayloadOf(e)), end);
                case kMissing: return Missing(end - 1);
                case kDeeper: node = static_cast<int>(PayloadOf(e)); bit = end; break;
            }
        }
        for (;;) {
            if (bit >= totalBits_) {
                // The input ends inside a code: the remaining polls still run.
                bit_ = totalBits_;
                return true;
            }
            const int child = tree_.child[BitAt(bit)][node];
            if (child == -1) return Missing(bit);
            ++bit;
            if (tree_.value[child] >= 0) return Emit(static_cast<uint8_t>(tree_.value[child]), bit);
            node = child;
        }
    }

    bool Emit(uint8_t value, uint64_t end) {
        if (PollsBefore(end - 1)) return false;
        out_[produced_++] = value;
        bit_ = end;
        return true;
    }

    bool Missing(uint64_t bit) {
        if (PollsBefore(bit)) return false;
        FailDamaged("a code in the data is not in the code table");
    }

    const std::function<bool(size_t)>* await_;
    const DecodeTree& tree_;
    const LookupTable& table_;
    const uint8_t* data_;
    size_t dataStart_;
    size_t blockLen_;
    size_t wanted_;
    uint8_t* out_;
    uint64_t totalBits_;
    uint64_t fastEndBits_;  // below this bit 8 bytes can be loaded
    size_t nextPollPos_ = 0;
    uint64_t limitBits_ = 0;
    uint64_t bit_ = 0;
    size_t produced_ = 0;
};

int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                (uint32_t{p[3]} << 24));
}

int16_t ReadInt16(const uint8_t* p) {
    return static_cast<int16_t>(uint16_t{p[0]} | (uint16_t{p[1]} << 8));
}

enum class CodedOutcome { kDecoded, kEmpty, kStopped };

// Decodes the HE3 block in[0, length) after its identification into `out` and
// its XOR into `sum`. Without `await` it runs the window's poll points and a
// cancel stops it; with `await` it waits for each stretch of the block before
// reading it, and touches nothing shared, so it may run beside the producer.
CodedOutcome DecodeCoded(const uint8_t* in, size_t length, const std::function<bool(size_t)>* await,
                         std::vector<uint8_t>& out, uint8_t& sum) {
    const auto ready = [&](size_t n) { return !await || (*await)(n); };
    if (length < kCountOffset) FailDamaged("the block ends inside its header");
    const int32_t n = ReadInt32(in + kLengthOffset);
    if (n == 0) return CodedOutcome::kEmpty;
    if (n < 0) FailDamaged("negative length");
    if (length < kTableOffset) FailDamaged("the block ends inside its header");

    // A negative count reads no entries. A later entry for a value replaces an
    // earlier one; a length of 0 gives the value no code.
    const int16_t k = ReadInt16(in + kCountOffset);
    size_t pos = kTableOffset;
    std::array<uint8_t, 256> lengths{};
    if (k > 0) {
        if (length - pos < kTableEntrySize * static_cast<size_t>(k))
            FailDamaged("the block ends inside its code table");
        if (!ready(pos + kTableEntrySize * static_cast<size_t>(k))) return CodedOutcome::kStopped;
        for (int e = 0; e < k; ++e, pos += kTableEntrySize) lengths[in[pos]] = in[pos + 1];
    }

    size_t codeBitCount = 0;
    for (uint8_t l : lengths) codeBitCount += l;
    const size_t codeBytes = (codeBitCount + 7) / 8;
    if (length - pos < codeBytes) FailDamaged("the block ends inside its code bits");
    if (!ready(pos + codeBytes)) return CodedOutcome::kStopped;

    DecodeTree tree;
    tree.child[0][0] = tree.child[1][0] = -1;
    tree.value[0] = -1;
    uint64_t bit = uint64_t{pos} * 8;
    for (int v = 0; v < 256; ++v) {
        int node = 0;
        for (unsigned i = 0; i < lengths[v]; ++i, ++bit) {
            const unsigned b = (in[bit >> 3] >> (bit & 7)) & 1u;
            int child = tree.child[b][node];
            if (child == -1) {
                if (tree.used >= DecodeTree::kMaxNodes)
                    FailDamaged("the code table needs more than 512 tree nodes");
                child = tree.used++;
                tree.child[0][child] = tree.child[1][child] = -1;
                tree.value[child] = -1;
                tree.child[b][node] = static_cast<int16_t>(child);
            }
            node = child;
        }
        if (lengths[v] != 0) tree.value[node] = static_cast<int16_t>(v);
    }

    const size_t dataStart = pos + codeBytes;
    const size_t dataLen = length - dataStart;

    LookupTable table;
    table.bits = std::clamp(TreeDepth(tree, 0), 1u, kMaxLookupBits);
    table.entries.resize(size_t{1} << table.bits);
    FillLookup(tree, table, 0, 0, 0);
    FillPairs(table);

    // Every code is at least one bit long, so the data cannot yield more than
    // one byte per bit, whatever the header claims.
    out.assign(static_cast<size_t>(std::min<uint64_t>(uint64_t(n), uint64_t{dataLen} * 8)), 0);
    DataDecoder decoder(tree, table, in + dataStart, dataLen, dataStart, length, size_t(n), out.data(),
                        await);
    if (!decoder.Run()) return CodedOutcome::kStopped;
    const size_t produced = decoder.produced();
    out.resize(produced);

    if (await) {
        sum = XorOf(out.data(), produced);
    } else if (!Checksum(out.data(), produced, [](double f) { return f * 50 + 5 + 45; }, sum)) {
        return CodedOutcome::kStopped;
    }
    return CodedOutcome::kDecoded;
}

}  // namespace

// ---------------------------------------------------------------------------

void HuffmanEncode(std::vector<uint8_t>& buffer) {
    const size_t n = buffer.size();
    if (n == 0 || n >= kMaxCodedInput) {
        buffer = StoredBlock(buffer);
        return;
    }
    const uint8_t* in = buffer.data();

    std::array<uint32_t, 256> counts;
    if (!CountValues(in, n, counts)) return;

    std::array<HuffmanNode, 512> nodes;
    int leaves = 0;
    for (int v = 0; v < 256; ++v) {
        if (counts[v] == 0) continue;
        nodes[leaves++] = {-1, -1, -1, static_cast<int16_t>(v), static_cast<int32_t>(counts[v])};
    }
    const int root = BuildTree(nodes, leaves);
    std::array<Code, 256> codes{};
    AssignCodes(nodes, root, codes);

    uint64_t dataBits = 0, codeBits = 0;
    unsigned maxLength = 1;
    for (int v = 0; v < 256; ++v) {
        dataBits += uint64_t{codes[v].length} * counts[v];
        codeBits += codes[v].length;
        maxLength = std::max(maxLength, codes[v].length);
    }
    const uint64_t packed = (dataBits + 7) / 8;
    // Only the packed data is weighed against the input, not header and table.
    if (packed == 0 || packed > n) {
        buffer = StoredBlock(buffer);
        return;
    }

    uint8_t checksum = 0;
    if (!Checksum(in, n, [](double f) { return f * 3 + 3; }, checksum)) return;

    const size_t tableEnd = kTableOffset + kTableEntrySize * static_cast<size_t>(leaves);
    const size_t dataStart = tableEnd + static_cast<size_t>((codeBits + 7) / 8);
    const size_t total = dataStart + static_cast<size_t>(packed);
    std::vector<uint8_t> block(total + 8);  // 8 bytes of slack for the word stores

    block[0] = kMagic0;
    block[1] = kMagic1;
    block[2] = kKindHuffman;
    block[3] = kMagic3;
    block[kChecksumOffset] = checksum;
    for (int b = 0; b < 4; ++b) block[kLengthOffset + b] = static_cast<uint8_t>(n >> (8 * b));
    block[kCountOffset] = static_cast<uint8_t>(leaves);
    block[kCountOffset + 1] = static_cast<uint8_t>(leaves >> 8);
    size_t at = kTableOffset;
    for (int v = 0; v < 256; ++v) {
        if (codes[v].length == 0) continue;
        block[at++] = static_cast<uint8_t>(v);
        block[at++] = static_cast<uint8_t>(codes[v].length);
    }

    BitWriter codeWriter(block.data() + tableEnd);
    for (int v = 0; v < 256; ++v) {
        if (codes[v].length == 0) continue;
        codeWriter.Put(codes[v].bits, codes[v].length);
        codeWriter.Flush();
    }
    codeWriter.Finish();

    BitWriter dataWriter(block.data() + dataStart);
    if (!WriteDataBitsGrouped(in, n, codes, maxLength, dataWriter)) return;
    dataWriter.Finish();

    block.resize(total);
    buffer.swap(block);
}

void HuffmanDecode(std::vector<uint8_t>& buffer) {
    const size_t length = buffer.size();
    const uint8_t* in = buffer.data();
    if (length < kIdSize) FailDamaged("the block is shorter than its identification");

    if (in[0] == kMagic0 && in[1] == kMagic1 && in[3] == kMagic3) {
        if (in[2] == kKindStored) {
            buffer.erase(buffer.begin(), buffer.begin() + kIdSize);
            return;
        }
        if (in[2] != kKindHuffman) {
            throw HuffmanError(kHuffmanErrorSource, kHuffmanErrorNumber,
                               "The data either was not compressed with HE3 or is corrupt "
                               "(identification string not found)");
        }
    }
    // Any other identification is read as an HE3 block all the same.

    std::vector<uint8_t> out;
    uint8_t sum = 0;
    switch (DecodeCoded(in, length, nullptr, out, sum)) {
        case CodedOutcome::kEmpty:
        case CodedOutcome::kStopped: return;
        case CodedOutcome::kDecoded: break;
    }
    if (sum != in[kChecksumOffset]) ErrorNumber = 5;
    if (out.capacity() > 2 * out.size() + 4096) out.shrink_to_fit();
    buffer.swap(out);
}

FollowedDecode HuffmanDecodeFollowing(const uint8_t* block, size_t length,
                                      const std::function<bool(size_t)>& await) {
    FollowedDecode result;
    const std::function<bool(size_t)> ready = [&](size_t n) { return await(std::min(n, length)); };
    if (!ready(kTableOffset)) {
        result.stopped = true;
        return result;
    }
    if (length < kTableOffset || block[0] != kMagic0 || block[1] != kMagic1 ||
        block[2] != kKindHuffman || block[3] != kMagic3 || ReadInt32(block + kLengthOffset) <= 0) {
        result.taken = false;
        return result;
    }
    uint8_t sum = 0;
    result.stopped = DecodeCoded(block, length, &ready, result.bytes, sum) != CodedOutcome::kDecoded;
    result.checksumMatches = sum == block[kChecksumOffset];
    return result;
}

std::string HuffmanEncodeString(std::string_view bytes) {
    std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
    HuffmanEncode(buffer);
    return std::string(buffer.begin(), buffer.end());
}

std::string HuffmanDecodeString(std::string_view bytes) {
    std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
    HuffmanDecode(buffer);
    return std::string(buffer.begin(), buffer.end());
}

}  // namespace cryptor
