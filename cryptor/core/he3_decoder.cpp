// The HE3 decoder: whole buffers (HuffmanDecode) and blocks that arrive in
// pieces (He3StreamDecoder). Both read the header through one routine and
// walk the same tree and look-up tables, so they restore the same bytes.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core/he3_block_layout.h"
#include "core/he3_internal.h"
#include "core/he3_stream.h"
#include "core/huffman.h"

namespace cryptor {

namespace {

using namespace he3;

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

// Bits per table look-up: the 2^12 four-byte multi-code entries (16 KiB) leave
// room in a 32 KiB L1 data cache; 13 bits were 7 % faster with a 48 KiB one.
constexpr unsigned kLookupBits = 12;

struct LookupTable {
    unsigned bits = 1;
    std::vector<uint32_t> entries;
    // The same look-ahead, answering up to three whole codes at once for the
    // hot loop (see FillMulti): with codes of 6 or 7 bits on average, a
    // look-up often yields two bytes, and more with shorter codes.
    std::vector<uint32_t> multi;
};

// A multi-code entry: the bits its codes take in bits 0..5 (usable as a shift
// count as it stands), how many codes in bits 6..7 (0: the first code is not
// decided within the look-ahead; the single entry then tells), and the values
// in bits 8..15, 16..23 and 24..31, so that one 4-byte store writes them in order.
constexpr unsigned kMaxCodesPerLookup = 3;
inline unsigned MultiLength(uint32_t m) {
    return m & 63;
}
inline unsigned MultiCount(uint32_t m) {
    return (m >> 6) & 3;
}
// The window without the entry's bits. x86-64 shifts by the count's low six
// bits anyway: said in assembly, the masking is not repeated on the chain
// from one look-up to the next.
inline uint64_t DropBits(uint64_t window, uint32_t m) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    asm("shrq %%cl, %0" : "+r"(window) : "c"(m) : "cc");
    return window;
#else
    return window >> MultiLength(m);
#endif
}

void FillMulti(LookupTable& table) {
    const size_t size = table.entries.size();
    table.multi.resize(size);
    for (size_t i = 0; i < size; ++i) {
        unsigned used = 0, count = 0;
        uint32_t values = 0;
        // The entry for the bits after `used` is valid when its code fits in
        // the look-ahead: it depends only on its own first LengthOf() bits.
        while (count < kMaxCodesPerLookup) {
            const uint32_t e = table.entries[i >> used];
            if (KindOf(e) != kLeaf || used + LengthOf(e) > table.bits)
                break;
            values |= PayloadOf(e) << (8 * count);
            used += LengthOf(e);
            ++count;
        }
        table.multi[i] = (values << 8) | (count << 6) | used;
    }
}

// Bytes a round of DecodeRounds may write past its start: four look-ups of up
// to three values, the last store four bytes wide.
constexpr size_t kRoundOutput = 4 * kMaxCodesPerLookup + 1;

// Decodes whole rounds of four look-ups, as long as a round surely fits: its
// bits below `stop`, its loads within the `dataLen` bytes at `data` and its
// output within `room` bytes. Leaves `bit` and `o` after the last whole code;
// stops early, before it, at a code the table does not decide.
//
// The look-ups consume a 64-bit window from the bottom, and a round's refill
// puts the next bytes above what is left. The refill's load address depends
// only on the refill before it, so the load is issued a round ahead; what the
// next look-up waits for is the last length, a shift and an OR.
inline void DecodeRounds(const LookupTable& table, const uint8_t* data, size_t dataLen,
                         uint64_t& bitInOut, uint64_t stop, uint8_t* out, size_t& oInOut,
                         size_t room) {
    const unsigned lookupBits = table.bits;
    const uint64_t roundBits = 4 * uint64_t{lookupBits};
    // A refill at bit b loads the 8 bytes from (b + 63) / 8 on; the last one
    // comes one round before the end, so this keeps every load inside.
    const uint64_t loadLimit = dataLen >= 16 ? uint64_t{dataLen - 16} * 8 : 0;
    const uint64_t limit = std::min(stop, loadLimit);
    const uint64_t start = bitInOut;
    uint64_t rounds = std::min<uint64_t>(
        start + roundBits <= limit ? (limit - start) / roundBits : 0, room / kRoundOutput);
    if (rounds == 0)
        return;

    const uint64_t mask = (uint64_t{1} << lookupBits) - 1;
    const uint32_t* multi = table.multi.data();
    size_t o = oInOut;
    const uint8_t* next = data + (start >> 3);  // the byte after those in the window
    uint64_t window = Load64(next) >> (start & 7);
    // Valid bits in the window: at least 57 here, at least 56 after a refill,
    // enough for four look-ups.
    unsigned count = 64 - static_cast<unsigned>(start & 7);
    next += 8;
    const auto step = [&] {
        const uint32_t m = multi[window & mask];
        if (MultiCount(m) == 0)
            return false;
        Store32(out + o, m >> 8);
        o += MultiCount(m);
        count -= MultiLength(m);
        // The only link from one look-up to the next.
        window = DropBits(window, m);
        return true;
    };
    for (;;) {
        if (!step() || !step() || !step() || !step())
            break;
        if (--rounds == 0)
            break;
        // The loaded bits above `count` may overlap bits still in the window:
        // they are the same bits, so the OR keeps them.
        window |= Load64(next) << count;
        next += (63 - count) >> 3;
        count |= 56;
    }
    bitInOut = uint64_t(next - data) * 8 - count;
    oInOut = o;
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

// Decodes the data section. Cancel leaves everything to the caller (returns
// false); a step to a missing child throws.
class DataDecoder {
public:
    // Without a context there are no poll points.
    DataDecoder(const DecodeTree& tree, const LookupTable& table, const uint8_t* data,
                size_t dataLen, size_t dataStart, size_t blockLen, size_t wanted, uint8_t* out,
                size_t outSize, OperationContext* context)
        : context_(context),
          tree_(tree),
          table_(table),
          data_(data),
          dataLen_(dataLen),
          dataStart_(dataStart),
          blockLen_(blockLen),
          wanted_(wanted),
          out_(out),
          outSize_(outSize),
          totalBits_(uint64_t{dataLen} * 8),
          fastEndBits_(dataLen >= 8 ? uint64_t{dataLen - 7} * 8 : 0) {
        // Poll after the byte at 1-based block position p when p mod 10000 = 0.
        nextPollPos_ = (dataStart_ / kPassPollStep + 1) * kPassPollStep;
        UpdateLimit();
    }

    // Returns false when cancelled; produced() tells how many bytes are out.
    bool Run() {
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
        limitBits_ = context_ && nextPollPos_ <= blockLen_ ? uint64_t{nextPollPos_ - dataStart_} * 8
                                                           : UINT64_MAX;
    }

    bool Poll() {
        const double percent = bands::kHe3Decoding.At(static_cast<double>(nextPollPos_) /
                                                      static_cast<double>(blockLen_));
        nextPollPos_ += kPassPollStep;
        UpdateLimit();
        return Polled(context_, percent);
    }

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
        const uint64_t mask = (uint64_t{1} << table_.bits) - 1;
        const uint32_t* entries = table_.entries.data();
        const uint8_t* data = data_;
        uint8_t* out = out_;  // locals: byte stores may alias any member
        const size_t end = std::min(wanted_, outSize_);
        uint64_t bit = bit_;
        size_t o = produced_;
        for (;;) {
            DecodeRounds(table_, data, dataLen_, bit, stop, out, o, end - o);
            // Close to a poll point, the end of the fast region or the wanted
            // count: one code at a time, stopping before anything unusual.
            // o <= bit < stop keeps the byte inside the output.
            if (bit >= stop || o >= wanted_)
                break;
            const uint64_t word = Load64(data + (bit >> 3)) >> (bit & 7);
            const uint32_t e = entries[word & mask];
            const uint64_t codeEnd = bit + LengthOf(e);
            if (KindOf(e) != kLeaf || codeEnd > limit)
                break;
            out[o++] = static_cast<uint8_t>(PayloadOf(e));
            bit = codeEnd;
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

    OperationContext* context_;
    const DecodeTree& tree_;
    const LookupTable& table_;
    const uint8_t* data_;
    size_t dataLen_;
    size_t dataStart_;
    size_t blockLen_;
    size_t wanted_;
    uint8_t* out_;
    size_t outSize_;
    uint64_t totalBits_;
    uint64_t fastEndBits_;  // below this bit 8 bytes can be loaded
    size_t nextPollPos_ = 0;
    uint64_t limitBits_ = 0;
    uint64_t bit_ = 0;
    size_t produced_ = 0;
};


// What the header of a coded block (after its identification) says.
struct CodedHeader {
    int32_t n = 0;  // 0: the block claims no bytes
    size_t dataStart = 0;
    DecodeTree tree;
    LookupTable table;
};

// Bytes of the header needed to learn how long the header is, given the
// bytes already at hand (`have` of them, a prefix of the block): returns a
// larger count while more are needed, else `have` itself.
size_t HeaderBytesNeeded(const uint8_t* in, size_t have) {
    if (have < kTableOffset) return kTableOffset;
    const int16_t k = ReadInt16(in + kCountOffset);
    const size_t tableEnd = kTableOffset + (k > 0 ? kTableEntrySize * static_cast<size_t>(k) : 0);
    if (have < tableEnd) return tableEnd;
    size_t codeBitCount = 0;
    std::array<uint8_t, 256> lengths{};
    for (size_t pos = kTableOffset; pos < tableEnd; pos += kTableEntrySize) lengths[in[pos]] = in[pos + 1];
    for (uint8_t l : lengths) codeBitCount += l;
    return std::max(have, tableEnd + (codeBitCount + 7) / 8);
}

// Reads the header of the coded block in[0, length); `in` needs only the
// header's bytes. Throws on a block cut short inside its header.
void ReadCodedHeader(const uint8_t* in, size_t length, CodedHeader& h) {
    if (length < kCountOffset) FailDamaged("the block ends inside its header");
    h.n = ReadInt32(in + kLengthOffset);
    if (h.n == 0) return;
    if (h.n < 0) FailDamaged("negative length");
    if (length < kTableOffset) FailDamaged("the block ends inside its header");

    // A negative count reads no entries. A later entry for a value replaces an
    // earlier one; a length of 0 gives the value no code.
    const int16_t k = ReadInt16(in + kCountOffset);
    size_t pos = kTableOffset;
    std::array<uint8_t, 256> lengths{};
    if (k > 0) {
        if (length - pos < kTableEntrySize * static_cast<size_t>(k))
            FailDamaged("the block ends inside its code table");
        for (int e = 0; e < k; ++e, pos += kTableEntrySize) lengths[in[pos]] = in[pos + 1];
    }

    size_t codeBitCount = 0;
    for (uint8_t l : lengths) codeBitCount += l;
    const size_t codeBytes = (codeBitCount + 7) / 8;
    if (length - pos < codeBytes) FailDamaged("the block ends inside its code bits");

    DecodeTree& tree = h.tree;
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
    h.dataStart = pos + codeBytes;

    LookupTable& table = h.table;
    // The full width whatever the tree's depth: in a shallow tree, the bits
    // beyond one code hold the next codes.
    table.bits = kLookupBits;
    table.entries.resize(size_t{1} << table.bits);
    FillLookup(tree, table, 0, 0, 0);
    FillMulti(table);
}

enum class CodedOutcome { kDecoded, kEmpty, kStopped };

// Decodes the HE3 block in[0, length) after its identification into `out` and
// its XOR into `sum`, running the context's poll points; a cancel stops it.
CodedOutcome DecodeCoded(const uint8_t* in, size_t length, OperationContext* context,
                         std::vector<uint8_t>& out, uint8_t& sum) {
    CodedHeader h;
    ReadCodedHeader(in, length, h);
    if (h.n == 0) return CodedOutcome::kEmpty;
    const size_t dataLen = length - h.dataStart;

    // Every code is at least one bit long, so the data cannot yield more than
    // one byte per bit, whatever the header claims.
    out.assign(static_cast<size_t>(std::min<uint64_t>(uint64_t(h.n), uint64_t{dataLen} * 8)), 0);
    DataDecoder decoder(h.tree, h.table, in + h.dataStart, dataLen, h.dataStart, length,
                        size_t(h.n), out.data(), out.size(), context);
    if (!decoder.Run()) return CodedOutcome::kStopped;
    const size_t produced = decoder.produced();
    out.resize(produced);

    if (!Checksum(out.data(), produced, bands::kHe3DecodedChecksum, context, sum))
        return CodedOutcome::kStopped;
    return CodedOutcome::kDecoded;
}

[[noreturn]] void FailUnknownKind() {
    throw HuffmanError(kHuffmanErrorSource, kHuffmanErrorNumber,
                       "The data either was not compressed with HE3 or is corrupt "
                       "(identification string not found)");
}

// The kind a block's first four bytes name: stored, coded, or (throws) another.
bool IsStored(const uint8_t* in) {
    if (in[0] == kMagic0 && in[1] == kMagic1 && in[3] == kMagic3) {
        if (in[2] == kKindStored) return true;
        if (in[2] != kKindHuffman) FailUnknownKind();
    }
    // Any other identification is read as an HE3 block all the same.
    return false;
}

// ---------------------------------------------------------------------------
// The data section of a block arriving in pieces. Bits not yet decoded are
// kept (with the few bytes a code may span); a code cut by the end of a piece
// is decoded again once the next piece is in.
class StreamDataDecoder {
public:
    StreamDataDecoder(const CodedHeader& h, uint64_t dataLen, He3StreamDecoder::Sink& sink)
        : tree_(h.tree), table_(h.table), wanted_(static_cast<uint64_t>(h.n)), left_(dataLen),
          sink_(sink) {
        out_.resize(kOutSize);
    }

    // Decodes straight from the piece. Only the bytes of a code cut by the
    // piece's end are kept; with the start of the next piece they form a
    // short joint that is decoded first.
    void Feed(const uint8_t* data, size_t size) {
        left_ -= size;
        if (done_)
            return;
        const bool final = left_ == 0;
        if (!carry_.empty()) {
            const size_t carried = carry_.size();
            const size_t take = std::min(size, kJoint);
            carry_.insert(carry_.end(), data, data + take);
            Decode(carry_.data(), carry_.size(), final && take == size);
            if (done_)
                return;
            if (bit_ < uint64_t{carried} * 8) {
                // A code from the carried bytes still runs past the joint,
                // which is then the whole piece.
                KeepTail(carry_.data(), carry_.size());
                return;
            }
            bit_ -= uint64_t{carried} * 8;
            carry_.clear();
        }
        Decode(data, size, final);
        if (!done_)
            KeepTail(data, size);
    }

    // Restores what the last piece left and hands out the rest.
    void Finish() {
        if (!done_)
            Decode(carry_.data(), carry_.size(), true);
        Flush();
    }

    uint8_t checksum() const { return sum_; }

private:
    static constexpr size_t kOutSize = size_t{256} << 10;
    // A code is at most 255 bits long: one that starts in the carried bytes
    // ends within the next 32 bytes, inside the joint.
    static constexpr size_t kJoint = 64;

    // Keeps the bytes from the one holding the next bit to the end.
    void KeepTail(const uint8_t* data, size_t size) {
        const size_t from = static_cast<size_t>(bit_ >> 3);
        std::vector<uint8_t> tail(data + from, data + size);
        carry_.swap(tail);
        bit_ &= 7;
    }

    void Flush() {
        if (o_ == 0) return;
        sum_ ^= XorOf(out_.data(), o_);
        sink_(out_.data(), o_);
        o_ = 0;
    }

    void Emit(uint8_t v) {
        out_[o_++] = v;
        ++produced_;
        if (o_ == kOutSize) Flush();
    }

    unsigned BitAt(uint64_t bit) const { return (data_[bit >> 3] >> (bit & 7)) & 1u; }

    // Decodes from data[0, size) (bit_ counted from its start) as far as whole
    // codes go; `final` when nothing follows.
    void Decode(const uint8_t* data, size_t size, bool final) {
        data_ = data;
        size_ = size;
        const uint64_t availBits = uint64_t{size} * 8;
        const uint64_t fastEnd = size >= 8 ? uint64_t{size - 7} * 8 : 0;
        while (produced_ < wanted_) {
            FastRun(fastEnd);
            if (produced_ >= wanted_) break;
            if (bit_ >= availBits) {
                if (final) done_ = true;
                return;
            }
            if (!CarefulStep(availBits, fastEnd)) {
                if (final) done_ = true;  // the input ends inside a code
                return;
            }
        }
        done_ = true;
    }

    // Table-driven decoding while 8 bytes can be loaded.
    void FastRun(uint64_t stop) {
        const uint64_t mask = (uint64_t{1} << table_.bits) - 1;
        const uint32_t* entries = table_.entries.data();
        const uint8_t* data = data_;
        uint8_t* out = out_.data();  // locals: byte stores may alias any member
        uint64_t bit = bit_;
        size_t o = o_;
        uint64_t produced = produced_;
        for (;;) {
            const size_t before = o;
            DecodeRounds(table_, data, size_, bit, stop, out, o,
                         static_cast<size_t>(std::min<uint64_t>(wanted_ - produced, kOutSize - o)));
            produced += o - before;
            if (bit >= stop || produced >= wanted_) break;
            if (o == kOutSize) {
                bit_ = bit;
                o_ = o;
                produced_ = produced;
                Flush();
                o = o_;
                continue;
            }
            const uint64_t word = Load64(data + (bit >> 3)) >> (bit & 7);
            const uint32_t e = entries[word & mask];
            if (KindOf(e) != kLeaf)
                break;  // the careful step takes it
            out[o++] = static_cast<uint8_t>(PayloadOf(e));
            ++produced;
            bit += LengthOf(e);
        }
        bit_ = bit;
        o_ = o;
        produced_ = produced;
    }

    // One code bit by bit (with the table for its start when 8 bytes can be
    // loaded). False when the code runs past the bits at hand: nothing is
    // consumed then. Throws on a step to a missing child.
    bool CarefulStep(uint64_t availBits, uint64_t fastEnd) {
        int node = 0;
        uint64_t bit = bit_;
        if (bit < fastEnd) {
            const uint64_t word = Load64(data_ + (bit >> 3)) >> (bit & 7);
            const uint32_t e = table_.entries[word & ((uint64_t{1} << table_.bits) - 1)];
            switch (KindOf(e)) {
                case kLeaf:
                    bit_ = bit + LengthOf(e);
                    Emit(static_cast<uint8_t>(PayloadOf(e)));
                    return true;
                case kMissing: FailDamaged("a code in the data is not in the code table");
                case kDeeper: node = static_cast<int>(PayloadOf(e)); bit += LengthOf(e); break;
            }
        }
        for (;;) {
            if (bit >= availBits) return false;
            const int child = tree_.child[BitAt(bit)][node];
            if (child == -1) FailDamaged("a code in the data is not in the code table");
            ++bit;
            if (tree_.value[child] >= 0) {
                bit_ = bit;
                Emit(static_cast<uint8_t>(tree_.value[child]));
                return true;
            }
            node = child;
        }
    }

    const DecodeTree& tree_;
    const LookupTable& table_;
    const uint64_t wanted_;
    uint64_t left_;  // data bytes still to come
    He3StreamDecoder::Sink& sink_;
    std::vector<uint8_t> carry_;     // the bytes of a code cut by a piece's end
    const uint8_t* data_ = nullptr;  // what Decode works on
    size_t size_ = 0;
    uint64_t bit_ = 0;  // next bit to decode, in carry_ between pieces
    std::vector<uint8_t> out_;
    size_t o_ = 0;
    uint64_t produced_ = 0;
    uint8_t sum_ = 0;
    bool done_ = false;
};

}  // namespace

He3DecodeResult HuffmanDecode(std::vector<uint8_t>& buffer, OperationContext* context) {
    He3DecodeResult result;
    const size_t length = buffer.size();
    const uint8_t* in = buffer.data();
    if (length < kIdSize) FailDamaged("the block is shorter than its identification");
    if (IsStored(in)) {
        buffer.erase(buffer.begin(), buffer.begin() + kIdSize);
        return result;
    }

    std::vector<uint8_t> out;
    uint8_t sum = 0;
    switch (DecodeCoded(in, length, context, out, sum)) {
        case CodedOutcome::kEmpty: result.empty = true; return result;
        case CodedOutcome::kStopped: result.cancelled = true; return result;
        case CodedOutcome::kDecoded: break;
    }
    result.checksumMatches = sum == in[kChecksumOffset];
    if (out.capacity() > 2 * out.size() + 4096) out.shrink_to_fit();
    buffer.swap(out);
    return result;
}

std::string HuffmanDecodeString(std::string_view bytes, He3DecodeResult* result) {
    std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
    const He3DecodeResult r = HuffmanDecode(buffer);
    if (result) *result = r;
    return std::string(buffer.begin(), buffer.end());
}

// ---------------------------------------------------------------------------
// Streamed

struct He3StreamDecoder::State {
    enum class Phase { kHeader, kStored, kEcho, kData, kDone };
    uint64_t length;
    Sink sink;
    Phase phase = Phase::kHeader;
    uint64_t fed = 0;
    std::vector<uint8_t> head;  // the block's first bytes, up to the end of its header
    CodedHeader header;
    std::unique_ptr<StreamDataDecoder> data;
    bool claimsNoBytes = false;
    bool checksumMatches = true;

    // Takes header bytes from the piece; moves on once the header is whole.
    size_t TakeHead(const uint8_t* p, size_t size);
    void StartData();
};

size_t He3StreamDecoder::State::TakeHead(const uint8_t* p, size_t size) {
    size_t taken = 0;
    for (;;) {
        const size_t have = head.size();
        if (have >= kIdSize && IsStored(head.data())) {
            phase = Phase::kStored;
            if (have > kIdSize) sink(head.data() + kIdSize, have - kIdSize);
            return taken;
        }
        size_t need = have < kIdSize ? kIdSize : HeaderBytesNeeded(head.data(), have);
        // Never more than the block holds: its end decides what is damaged.
        need = static_cast<size_t>(std::min<uint64_t>(need, length));
        if (need <= have) {
            if (have < kIdSize) FailDamaged("the block is shorter than its identification");
            StartData();
            return taken;
        }
        const size_t n = std::min(need - have, size - taken);
        if (n == 0) return taken;
        head.insert(head.end(), p + taken, p + taken + n);
        taken += n;
    }
}

void He3StreamDecoder::State::StartData() {
    ReadCodedHeader(head.data(), static_cast<size_t>(std::min<uint64_t>(length, SIZE_MAX)), header);
    if (header.n == 0) {
        // The block claims no bytes: it is restored as it stands.
        claimsNoBytes = head[2] != kKindStored;
        phase = Phase::kEcho;
        sink(head.data(), head.size());
        return;
    }
    phase = Phase::kData;
    data = std::make_unique<StreamDataDecoder>(header, length - header.dataStart, sink);
    if (head.size() > header.dataStart)
        data->Feed(head.data() + header.dataStart, head.size() - header.dataStart);
}

He3StreamDecoder::He3StreamDecoder(uint64_t blockLength, Sink sink)
    : state_(std::make_unique<State>()) {
    state_->length = blockLength;
    state_->sink = std::move(sink);
}

He3StreamDecoder::~He3StreamDecoder() = default;

void He3StreamDecoder::Feed(const uint8_t* data, size_t size) {
    State& s = *state_;
    s.fed += size;
    if (s.phase == State::Phase::kHeader) {
        const size_t taken = s.TakeHead(data, size);
        data += taken;
        size -= taken;
    }
    if (size == 0) return;
    switch (s.phase) {
        case State::Phase::kStored:
        case State::Phase::kEcho: s.sink(data, size); break;
        case State::Phase::kData: s.data->Feed(data, size); break;
        case State::Phase::kHeader:
        case State::Phase::kDone: break;
    }
}

void He3StreamDecoder::Finish() {
    State& s = *state_;
    // A block shorter than its header gets its verdict here.
    if (s.phase == State::Phase::kHeader) s.TakeHead(nullptr, 0);
    if (s.phase == State::Phase::kData) {
        s.data->Finish();
        s.checksumMatches = s.data->checksum() == s.head[kChecksumOffset];
    }
    s.phase = State::Phase::kDone;
}

bool He3StreamDecoder::ClaimsNoBytes() const { return state_->claimsNoBytes; }
bool He3StreamDecoder::ChecksumMatches() const { return state_->checksumMatches; }
uint64_t He3StreamDecoder::Fed() const { return state_->fed; }

}  // namespace cryptor
