// The HE3 encoder: whole buffers (HuffmanEncode) and streamed inputs
// (He3StreamEncoder), both from one code plan so that they give the same bytes.
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "core/he3_block_layout.h"
#include "core/he3_internal.h"
#include "core/he3_stream.h"
#include "core/huffman.h"

namespace cryptor {

namespace {

using namespace he3;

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
bool CountValues(const uint8_t* in, size_t n, std::array<uint32_t, 256>& counts,
                 OperationContext* context) {
    std::array<std::array<uint32_t, 256>, 4> part{};
    const size_t step = context ? kCountPollStep : SIZE_MAX;
    for (size_t start = 0; start < n; start += std::min(step, n - start)) {
        const double fraction = static_cast<double>(start) / static_cast<double>(n);
        if (Polled(context, bands::kHe3Counting.At(fraction))) return false;
        const size_t end = start + std::min(step, n - start);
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
bool WriteDataBits(const uint8_t* in, size_t n, const PackedCodes& codes, BitWriter& writer,
                   OperationContext* context) {
    BitWriter w = writer;
    const size_t step = context ? kPassPollStep : SIZE_MAX;
    for (size_t start = 0; start < n; start += std::min(step, n - start)) {
        const double fraction = static_cast<double>(start) / static_cast<double>(n);
        if (Polled(context, bands::kHe3Coding.At(fraction))) return false;
        const size_t end = start + std::min(step, n - start);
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

PackedCodes Pack(const std::array<Code, 256>& codes) {
    PackedCodes packed;
    for (int v = 0; v < 256; ++v) packed[v] = (codes[v].bits << 6) | codes[v].length;
    return packed;
}

bool WriteDataBitsGrouped(const uint8_t* in, size_t n, const PackedCodes& packed,
                          unsigned maxLength, BitWriter& w, OperationContext* context) {
    // At most 7 bits stay pending after a flush, so 56 more always fit.
    switch (std::clamp(56u / maxLength, 1u, 8u)) {
        case 1: return WriteDataBits<1>(in, n, packed, w, context);
        case 2: return WriteDataBits<2>(in, n, packed, w, context);
        case 3: return WriteDataBits<3>(in, n, packed, w, context);
        case 4: return WriteDataBits<4>(in, n, packed, w, context);
        case 5: return WriteDataBits<5>(in, n, packed, w, context);
        case 6: return WriteDataBits<6>(in, n, packed, w, context);
        case 7: return WriteDataBits<7>(in, n, packed, w, context);
        default: return WriteDataBits<8>(in, n, packed, w, context);
    }
}

// Everything the counts decide: stored or coded, the codes, and the block's
// bytes before its data.
struct CodePlan {
    bool stored = true;
    std::array<Code, 256> codes{};
    PackedCodes packed{};
    unsigned maxLength = 1;
    uint64_t packedSize = 0;
    std::vector<uint8_t> head;  // identification, header, table and code bits
};

std::vector<uint8_t> StoredHead() { return {kMagic0, kMagic1, kKindStored, kMagic3}; }

// `counts` of an input of `n` bytes (below 2^31) with XOR `checksum`.
template <typename Count>
CodePlan MakePlan(const std::array<Count, 256>& counts, uint64_t n, uint8_t checksum) {
    CodePlan plan;
    plan.head = StoredHead();
    if (n == 0 || n >= kMaxCodedInput) return plan;

    std::array<HuffmanNode, 512> nodes;
    int leaves = 0;
    for (int v = 0; v < 256; ++v) {
        if (counts[v] == 0) continue;
        nodes[leaves++] = {-1, -1, -1, static_cast<int16_t>(v), static_cast<int32_t>(counts[v])};
    }
    const int root = BuildTree(nodes, leaves);
    AssignCodes(nodes, root, plan.codes);

    uint64_t dataBits = 0, codeBits = 0;
    for (int v = 0; v < 256; ++v) {
        dataBits += uint64_t{plan.codes[v].length} * counts[v];
        codeBits += plan.codes[v].length;
        plan.maxLength = std::max(plan.maxLength, plan.codes[v].length);
    }
    plan.packedSize = (dataBits + 7) / 8;
    // Only the packed data is weighed against the input, not header and table.
    if (plan.packedSize == 0 || plan.packedSize > n) return plan;
    plan.stored = false;
    plan.packed = Pack(plan.codes);

    const size_t tableEnd = kTableOffset + kTableEntrySize * static_cast<size_t>(leaves);
    const size_t dataStart = tableEnd + static_cast<size_t>((codeBits + 7) / 8);
    std::vector<uint8_t>& block = plan.head;
    block.assign(dataStart + 8, 0);  // 8 bytes of slack for the word stores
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
        if (plan.codes[v].length == 0) continue;
        block[at++] = static_cast<uint8_t>(v);
        block[at++] = static_cast<uint8_t>(plan.codes[v].length);
    }

    BitWriter codeWriter(block.data() + tableEnd);
    for (int v = 0; v < 256; ++v) {
        if (plan.codes[v].length == 0) continue;
        codeWriter.Put(plan.codes[v].bits, plan.codes[v].length);
        codeWriter.Flush();
    }
    codeWriter.Finish();
    block.resize(dataStart);
    return plan;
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

}  // namespace

bool HuffmanEncode(std::vector<uint8_t>& buffer, OperationContext* context) {
    const size_t n = buffer.size();
    if (n == 0 || n >= kMaxCodedInput) {
        buffer = StoredBlock(buffer);
        return true;
    }
    const uint8_t* in = buffer.data();

    std::array<uint32_t, 256> counts;
    if (!CountValues(in, n, counts, context)) return false;
    // The checksum pass runs only for blocks that get coded, as the bar expects.
    uint64_t dataBits = 0;
    {
        const CodePlan probe = MakePlan(counts, n, 0);
        if (probe.stored) {
            buffer = StoredBlock(buffer);
            return true;
        }
        dataBits = probe.packedSize;
    }
    uint8_t checksum = 0;
    if (!Checksum(in, n, bands::kHe3Checksum, context, checksum)) return false;
    const CodePlan plan = MakePlan(counts, n, checksum);

    const size_t dataStart = plan.head.size();
    const size_t total = dataStart + static_cast<size_t>(dataBits);
    std::vector<uint8_t> block(total + 8);  // 8 bytes of slack for the word stores
    std::memcpy(block.data(), plan.head.data(), dataStart);

    BitWriter dataWriter(block.data() + dataStart);
    if (!WriteDataBitsGrouped(in, n, plan.packed, plan.maxLength, dataWriter, context)) return false;
    dataWriter.Finish();

    block.resize(total);
    buffer.swap(block);
    return true;
}

std::string HuffmanEncodeString(std::string_view bytes) {
    std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
    HuffmanEncode(buffer);
    return std::string(buffer.begin(), buffer.end());
}

// ---------------------------------------------------------------------------
// Streamed

void He3Counts::Add(const uint8_t* data, size_t size) {
    std::array<std::array<uint32_t, 256>, 4> part{};
    // Pieces small enough that no 32-bit counter can overflow.
    constexpr size_t kPiece = size_t{1} << 30;
    while (size > 0) {
        const size_t n = std::min(size, kPiece);
        for (auto& p : part) p.fill(0);
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ++part[0][data[i]];
            ++part[1][data[i + 1]];
            ++part[2][data[i + 2]];
            ++part[3][data[i + 3]];
        }
        for (; i < n; ++i) ++part[0][data[i]];
        for (int v = 0; v < 256; ++v) counts[v] += part[0][v] + part[1][v] + part[2][v] + part[3][v];
        checksum ^= XorOf(data, n);
        length += n;
        data += n;
        size -= n;
    }
}

He3Counts He3Counts::Uncounted(uint64_t length) {
    He3Counts c;
    c.length = length;
    c.counted = false;
    return c;
}

struct He3StreamEncoder::Plan {
    CodePlan code;
    uint64_t expectedLength = 0;
    uint8_t expectedChecksum = 0;
    uint64_t seen = 0;
    uint8_t checksum = 0;
    uint64_t pending = 0;  // bits carried between pieces
    uint64_t pendingBits = 0;
};

He3StreamEncoder::He3StreamEncoder(const He3Counts& counts) : plan_(std::make_unique<Plan>()) {
    if (counts.counted) {
        plan_->code = MakePlan(counts.counts, counts.length, counts.checksum);
    } else {
        plan_->code.head = StoredHead();
    }
    plan_->expectedLength = counts.length;
    plan_->expectedChecksum = counts.checksum;
}

He3StreamEncoder::~He3StreamEncoder() = default;

bool He3StreamEncoder::Stored() const { return plan_->code.stored; }

size_t He3StreamEncoder::InputFor(size_t outputBytes) const {
    if (plan_->code.stored) return outputBytes;
    return std::max<size_t>(1, outputBytes * 8 / plan_->code.maxLength);
}

const std::vector<uint8_t>& He3StreamEncoder::Head() const { return plan_->code.head; }

void He3StreamEncoder::Code(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    Plan& p = *plan_;
    if (size > p.expectedLength - p.seen)
        throw std::runtime_error("the file grew while it was being encrypted");
    p.seen += size;
    p.checksum ^= XorOf(data, size);
    const size_t start = out.size();
    if (p.code.stored) {
        out.resize(start + size);
        if (size > 0) std::memcpy(out.data() + start, data, size);
        return;
    }
    // A byte the first pass never saw has no code: the file changed in between.
    for (size_t i = 0; i < size; ++i) {
        if (p.code.codes[data[i]].length == 0)
            throw std::runtime_error("the file changed while it was being encrypted");
    }
    const uint64_t room = (uint64_t{size} * p.code.maxLength + 7) / 8 + 16;
    out.resize(start + static_cast<size_t>(room));
    BitWriter w(out.data() + start, p.pending, p.pendingBits);
    WriteDataBitsGrouped(data, size, p.code.packed, p.code.maxLength, w, nullptr);
    w.Flush();
    p.pending = w.pending();
    p.pendingBits = w.pendingBits();
    out.resize(static_cast<size_t>(w.position() - out.data()));
}

void He3StreamEncoder::Finish(std::vector<uint8_t>& out) {
    Plan& p = *plan_;
    // A coded block's header holds the checksum of the counted bytes.
    if (p.seen != p.expectedLength || (!p.code.stored && p.checksum != p.expectedChecksum))
        throw std::runtime_error("the file changed while it was being encrypted");
    if (p.code.stored || p.pendingBits == 0) return;
    out.push_back(static_cast<uint8_t>(p.pending));
    p.pendingBits = 0;
}

}  // namespace cryptor
