// The whole-buffer passes. They produce exactly the bytes of EncryptByte and
// DecryptByte, but keep the state in a layout built for speed. The layouts
// tried, and the benchmark that picked this one, are in bench/cryptor/
// (cipher_layouts.h, cipher_layouts.sh); re-run it before changing anything here.
//
// Each generator step reads T[(j + T[i] + input) mod N] and T[(T[i] + T[j])
// mod N]. In encryption the previous ciphertext byte is the input of the first
// generator, so all three generators form one long dependency chain per byte:
// six table reads, one after the other. Everything else is kept off that chain:
// - Each table is kept in several consecutive copies (T[x] == T[x mod N] over
//   the whole array), so both reads index the copies with the unreduced sum.
//   The reduced j, needed for the swap and the next step, is computed beside
//   the chain by a lookup. A swap writes every copy.
// - The part of each index that is known early (the reduced j + T[i], or T[i])
//   is turned into a pointer beforehand, so that the read on the chain adds
//   the late part in its address instead of in an addition of its own.
// - d = P1[..] mod 256 is read as the entry's low byte, not masked afterwards.
//
// Decryption has no such chain (its feedback is the ciphertext, known in
// advance): the bytes overlap and the work per byte sets the pace, so it keeps
// only two copies up to date; the state is written back from the first copies.
//
// Both passes read the next byte's T[i + 1] before this byte's swap writes and
// patch it when the swap moved it (j == i + 1). Read after the writes, it would
// have to wait for the address of the write to T[j], or be replayed when the
// processor guessed that they do not overlap and they did.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/cipher.h"
#include "core/cipher_internal.h"
#include "core/operation_status.h"

namespace cryptor {

namespace {

constexpr unsigned kN1 = 463;
constexpr unsigned kN2 = 251;
constexpr unsigned kN3 = 181;

// Copies needed: index j + T[i] + input is below N + 256 after the partial
// sum j + T[i] has been reduced; T[i] + T[j] is below 2N.
constexpr unsigned kCopies1 = 2;  // 463 + 255 < 2 * 463
constexpr unsigned kCopies2 = 3;  // 251 + 255 < 3 * 251
constexpr unsigned kCopies3 = 3;  // 181 + 250 < 3 * 181
constexpr unsigned kDecryptCopies = 2;

constexpr unsigned kPollInterval = 5000;

// x mod N by table lookup for every x the passes can form.
// The sums are random, so branches would be mispredicted on every other byte,
// and a load is cheaper than a chain of branch-free compare-and-subtract steps.
template <unsigned N>
struct ModTable {
    uint16_t v[4 * N];  // j + T[i] + input in decryption stays below 2N + 256 <= 4N
    constexpr ModTable() : v() {
        for (unsigned x = 0; x < 4 * N; ++x)
            v[x] = static_cast<uint16_t>(x % N);
    }
};
constexpr ModTable<kN1> kMod1;
constexpr ModTable<kN2> kMod2;
constexpr ModTable<kN3> kMod3;

// Tables and reduction tables side by side in one local object, so that the
// loops address all of them from the stack pointer and keep every index in a
// register (with separate base pointers the indices spill to memory, putting a
// store and a reload on the chains). For the same reason the passes stay
// inlined into EncryptBuffer/DecryptBuffer, each from one call site: as
// functions of their own, taking the tables by reference, they spilled the j
// indices and decrypted about 15 % slower, and a second inlined copy (a
// shortcut for unpolled buffers beside the polling loop) cost about 10 %.
struct FastTables {
    uint16_t t1[kN1 * kCopies1];
    uint16_t t2[kN2 * kCopies2];
    uint16_t t3[kN3 * kCopies3];
    ModTable<kN1> m1 = kMod1;
    ModTable<kN2> m2 = kMod2;
    ModTable<kN3> m3 = kMod3;
};

struct Indices {
    unsigned i1, j1, i2, j2, i3, j3, feedback;
};

void Load(const CipherState& st, FastTables& t, Indices& x) {
    for (unsigned c = 0; c < kCopies1; ++c)
        for (unsigned k = 0; k < kN1; ++k)
            t.t1[c * kN1 + k] = static_cast<uint16_t>(st.P1[k]);
    for (unsigned c = 0; c < kCopies2; ++c)
        for (unsigned k = 0; k < kN2; ++k)
            t.t2[c * kN2 + k] = static_cast<uint16_t>(st.P2[k]);
    for (unsigned c = 0; c < kCopies3; ++c)
        for (unsigned k = 0; k < kN3; ++k)
            t.t3[c * kN3 + k] = static_cast<uint16_t>(st.P3[k]);
    x.i1 = static_cast<uint16_t>(st.i1);
    x.j1 = static_cast<uint16_t>(st.j1);
    x.i2 = static_cast<uint16_t>(st.i2);
    x.j2 = static_cast<uint16_t>(st.j2);
    x.i3 = static_cast<uint16_t>(st.i3);
    x.j3 = static_cast<uint16_t>(st.j3);
    x.feedback = st.Feedback;
}

void Store(const FastTables& t, const Indices& x, CipherState& st) {
    for (unsigned k = 0; k < kN1; ++k)
        st.P1[k] = static_cast<int16_t>(t.t1[k]);
    for (unsigned k = 0; k < kN2; ++k)
        st.P2[k] = static_cast<int16_t>(t.t2[k]);
    for (unsigned k = 0; k < kN3; ++k)
        st.P3[k] = static_cast<int16_t>(t.t3[k]);
    st.i1 = static_cast<int16_t>(x.i1);
    st.j1 = static_cast<int16_t>(x.j1);
    st.i2 = static_cast<int16_t>(x.i2);
    st.j2 = static_cast<int16_t>(x.j2);
    st.i3 = static_cast<int16_t>(x.i3);
    st.j3 = static_cast<int16_t>(x.j3);
    st.Feedback = static_cast<uint8_t>(x.feedback);
}

// The step indices i1, i2, i3 advance by one per byte and wrap at different
// points. Both passes run in stretches in which none of them wraps, so that
// inside a stretch all three are one counter k added to fixed bases: fewer
// live registers and no wrap tests per byte.
struct Stretch {
    unsigned s1, s2, s3;  // first step index of the stretch
    size_t length;
};

inline Stretch NextStretch(const Indices& x, size_t remaining) {
    Stretch st;
    st.s1 = x.i1 + 1 == kN1 ? 0 : x.i1 + 1;
    st.s2 = x.i2 + 1 == kN2 ? 0 : x.i2 + 1;
    st.s3 = x.i3 + 1 == kN3 ? 0 : x.i3 + 1;
    st.length = std::min<size_t>({remaining, kN1 - st.s1, kN2 - st.s2, kN3 - st.s3});
    return st;
}

// `table + base` as a pointer the compiler must form as it stands: otherwise it
// folds the addition back into the index and onto the chain.
inline const uint16_t* Based(const uint16_t* table, unsigned base) {
    const uint16_t* p = table + base;
    asm("" : "+r"(p));
    return p;
}

// The low byte of an entry: its first byte in memory.
static_assert(std::endian::native == std::endian::little, "LowByte reads an entry's first byte");
inline unsigned LowByte(const uint16_t* entry) {
    return *reinterpret_cast<const uint8_t*>(entry);
}

template <unsigned N, unsigned kCopies>
inline void WriteCopies(uint16_t* at, unsigned value) {
    for (unsigned c = 0; c < kCopies; ++c)
        at[c * N] = static_cast<uint16_t>(value);
}

// Encryption: the ciphertext byte drives the next byte's first generator, so
// the three generators form one dependency chain per byte (see the top of
// this file).
void EncryptPass(FastTables& w, Indices& idx, uint8_t* p, size_t n) {
    while (n > 0) {
        const Stretch st = NextStretch(idx, n);
        unsigned j1 = idx.j1, j2 = idx.j2, j3 = idx.j3, fb = idx.feedback;
        unsigned i1 = st.s1, i2 = st.s2, i3 = st.s3;
        // T[i] of the coming byte; T[i + 1] at the stretch's end is still inside the copies.
        unsigned a1 = w.t1[i1], a2 = w.t2[i2], a3 = w.t3[i3];

        for (uint8_t* const end = p + st.length; p != end; ++p, ++i1, ++i2, ++i3) {
            const unsigned r1 = w.m1.v[j1 + a1];
            const unsigned b1 = Based(w.t1, r1)[fb];
            j1 = w.m1.v[r1 + fb];
            const unsigned next1 = w.t1[i1 + 1];
            WriteCopies<kN1, kCopies1>(w.t1 + i1, b1);
            WriteCopies<kN1, kCopies1>(w.t1 + j1, a1);
            const unsigned d = LowByte(Based(w.t1, a1) + b1);
            a1 = j1 == i1 + 1 ? a1 : next1;

            const unsigned r2 = w.m2.v[j2 + a2];
            const unsigned b2 = Based(w.t2, r2)[d];
            j2 = w.m2.v[r2 + d];
            const unsigned next2 = w.t2[i2 + 1];
            WriteCopies<kN2, kCopies2>(w.t2 + i2, b2);
            WriteCopies<kN2, kCopies2>(w.t2 + j2, a2);
            const unsigned o = Based(w.t2, a2)[b2];
            a2 = j2 == i2 + 1 ? a2 : next2;

            const unsigned r3 = w.m3.v[j3 + a3];
            const unsigned b3 = Based(w.t3, r3)[o];
            j3 = w.m3.v[r3 + o];
            const unsigned next3 = w.t3[i3 + 1];
            WriteCopies<kN3, kCopies3>(w.t3 + i3, b3);
            WriteCopies<kN3, kCopies3>(w.t3 + j3, a3);
            const unsigned e = Based(w.t3, a3)[b3];
            a3 = j3 == i3 + 1 ? a3 : next3;

            const unsigned c = (*p ^ (d + o + e)) & 0xFFu;
            *p = static_cast<uint8_t>(c);
            fb = c;
        }

        idx = Indices{i1 - 1, j1, i2 - 1, j2, i3 - 1, j3, fb};
        n -= st.length;
    }
}

// Decryption: the feedback is the ciphertext, known in advance, so the
// generators of consecutive bytes overlap and throughput, not latency, sets
// the pace. The running j is reduced by one lookup on the full sum, and the
// output read T[(T[i] + T[j]) mod N] uses the second copy instead of a
// reduction; the third copy of the second and third tables is not needed.
void DecryptPass(FastTables& w, Indices& idx, uint8_t* p, size_t n) {
    constexpr unsigned C = kDecryptCopies;
    while (n > 0) {
        const Stretch st = NextStretch(idx, n);
        unsigned j1 = idx.j1, j2 = idx.j2, j3 = idx.j3, fb = idx.feedback;
        unsigned i1 = st.s1, i2 = st.s2, i3 = st.s3;
        unsigned a1 = w.t1[i1], a2 = w.t2[i2], a3 = w.t3[i3];

        for (uint8_t* const end = p + st.length; p != end; ++p, ++i1, ++i2, ++i3) {
            j1 = w.m1.v[j1 + (a1 + fb)];
            const unsigned b1 = w.t1[j1];
            const unsigned next1 = w.t1[i1 + 1];
            WriteCopies<kN1, C>(w.t1 + i1, b1);
            WriteCopies<kN1, C>(w.t1 + j1, a1);
            const unsigned d = LowByte(Based(w.t1, a1) + b1);
            a1 = j1 == i1 + 1 ? a1 : next1;

            j2 = w.m2.v[j2 + (a2 + d)];
            const unsigned b2 = w.t2[j2];
            const unsigned next2 = w.t2[i2 + 1];
            WriteCopies<kN2, C>(w.t2 + i2, b2);
            WriteCopies<kN2, C>(w.t2 + j2, a2);
            const unsigned o = Based(w.t2, a2)[b2];
            a2 = j2 == i2 + 1 ? a2 : next2;

            j3 = w.m3.v[j3 + (a3 + o)];
            const unsigned b3 = w.t3[j3];
            const unsigned next3 = w.t3[i3 + 1];
            WriteCopies<kN3, C>(w.t3 + i3, b3);
            WriteCopies<kN3, C>(w.t3 + j3, a3);
            const unsigned e = Based(w.t3, a3)[b3];
            a3 = j3 == i3 + 1 ? a3 : next3;

            const unsigned c = *p;
            *p = static_cast<uint8_t>(c ^ (d + o + e));
            fb = c;
        }

        idx = Indices{i1 - 1, j1, i2 - 1, j2, i3 - 1, j3, fb};
        n -= st.length;
    }
}

// Runs `step` over the buffer in the pieces between poll points. A poll
// follows bytes 0, 5000, 10000, ... and maps the index into the band
// [base, base + span]. Without a context the buffer goes in one piece.
// Returns false when cancelled.
template <typename Step>
bool RunPass(uint8_t* data, size_t size, double base, double span, Step step,
             OperationContext* context) {
    if (size == 0)
        return true;
    const size_t last = size - 1;
    size_t done = 0;  // bytes processed so far
    // Without a context the whole buffer is one piece: one call of `step`, so
    // that the pass is inlined once (a second copy made GCC spill its indices
    // and decrypt about 10 % slower).
    size_t poll_at = context == nullptr ? last : 0;
    while (done < size) {
        const size_t end = std::min(poll_at, last) + 1;  // process up to and including poll_at
        step(data + done, end - done);
        done = end;
        if (done - 1 != poll_at || context == nullptr)
            break;  // the buffer ended before the next poll point, or nothing polls
        // A one-byte buffer has no fraction i / last; its only byte completes the band.
        const double share =
            last == 0 ? span : span * static_cast<double>(poll_at) / static_cast<double>(last);
        if (context->Poll(base + share))
            return false;
        poll_at += kPollInterval;
    }
    return true;
}

}  // namespace

bool Cipher::EncryptBuffer(uint8_t* data, size_t size, OperationContext* context) {
    if (size == 0)
        return true;
    FastTables tables;
    Indices idx;
    Load(state_, tables, idx);
    const ProgressBand band = bands::kEncipherPass;
    const bool done =
        RunPass(data, size, band.from, band.to - band.from,
                [&](uint8_t* p, size_t n) { EncryptPass(tables, idx, p, n); }, context);
    Store(tables, idx, state_);
    return done;
}

bool Cipher::DecryptBuffer(uint8_t* data, size_t size, OperationContext* context) {
    if (size == 0)
        return true;
    FastTables tables;
    Indices idx;
    Load(state_, tables, idx);
    const ProgressBand band = bands::kDecipherPass;
    const bool done =
        RunPass(data, size, band.from, band.to - band.from,
                [&](uint8_t* p, size_t n) { DecryptPass(tables, idx, p, n); }, context);
    Store(tables, idx, state_);
    return done;
}

}  // namespace cryptor
