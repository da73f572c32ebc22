// The whole-buffer passes. They produce exactly the bytes of EncryptByte and
// DecryptByte, but keep the state in a layout built for speed.
//
// Each generator step reads T[(j + T[i] + input) mod N] and T[(T[i] + T[j])
// mod N]. In encryption the previous ciphertext byte is the input of the first
// generator, so all three generators form one long dependency chain per byte,
// and every `mod N` on it would cost several cycles. Instead each table is
// kept in several consecutive copies (T[x] == T[x mod N] over the whole
// array), so both reads index the copies with the unreduced sum and the chain
// holds only additions and loads. The reduced j, needed for the swap and the
// next step, is computed beside the chain. A swap writes every copy.
//
// Decryption has no such chain (its feedback is the ciphertext, known in
// advance) and is limited by work per byte instead, so it keeps only two
// copies up to date; the state is written back from the first copies.
#include <algorithm>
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
// store and a reload on the chains).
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

// Encryption: the ciphertext byte drives the next byte's first generator, so
// the three generators form one dependency chain per byte. The copies keep
// every reduction off that chain (see the top of this file).
void EncryptPass(FastTables& w, Indices& idx, uint8_t* p, size_t n) {
    while (n > 0) {
        const Stretch st = NextStretch(idx, n);
        uint16_t* const q1 = w.t1 + st.s1;
        uint16_t* const q2 = w.t2 + st.s2;
        uint16_t* const q3 = w.t3 + st.s3;
        unsigned j1 = idx.j1, j2 = idx.j2, j3 = idx.j3, fb = idx.feedback;

        for (size_t k = 0; k < st.length; ++k) {
            const unsigned a1 = q1[k];
            const unsigned x1 = w.m1.v[j1 + a1] + fb;
            const unsigned b1 = w.t1[x1];
            j1 = w.m1.v[x1];
            q1[k] = q1[k + kN1] = static_cast<uint16_t>(b1);
            w.t1[j1] = w.t1[j1 + kN1] = static_cast<uint16_t>(a1);
            const unsigned d = w.t1[a1 + b1] & 0xFFu;

            const unsigned a2 = q2[k];
            const unsigned x2 = w.m2.v[j2 + a2] + d;
            const unsigned b2 = w.t2[x2];
            j2 = w.m2.v[x2];
            q2[k] = q2[k + kN2] = q2[k + 2 * kN2] = static_cast<uint16_t>(b2);
            w.t2[j2] = w.t2[j2 + kN2] = w.t2[j2 + 2 * kN2] = static_cast<uint16_t>(a2);
            const unsigned o = w.t2[a2 + b2];

            const unsigned a3 = q3[k];
            const unsigned x3 = w.m3.v[j3 + a3] + o;
            const unsigned b3 = w.t3[x3];
            j3 = w.m3.v[x3];
            q3[k] = q3[k + kN3] = q3[k + 2 * kN3] = static_cast<uint16_t>(b3);
            w.t3[j3] = w.t3[j3 + kN3] = w.t3[j3 + 2 * kN3] = static_cast<uint16_t>(a3);
            const unsigned e = w.t3[a3 + b3];

            const unsigned c = (p[k] ^ (d + o + e)) & 0xFFu;
            p[k] = static_cast<uint8_t>(c);
            fb = c;
        }

        const auto last = static_cast<unsigned>(st.length - 1);
        idx = Indices{st.s1 + last, j1, st.s2 + last, j2, st.s3 + last, j3, fb};
        p += st.length;
        n -= st.length;
    }
}

// Decryption: the feedback is the ciphertext, known in advance, so the
// generators of consecutive bytes overlap and throughput, not latency, sets
// the pace. The running j is reduced by one lookup on the full sum, and the
// output read T[(T[i] + T[j]) mod N] uses the second copy instead of a
// reduction; the third copy of the second and third tables is not needed.
void DecryptPass(FastTables& w, Indices& idx, uint8_t* p, size_t n) {
    while (n > 0) {
        const Stretch st = NextStretch(idx, n);
        uint16_t* const q1 = w.t1 + st.s1;
        uint16_t* const q2 = w.t2 + st.s2;
        uint16_t* const q3 = w.t3 + st.s3;
        unsigned j1 = idx.j1, j2 = idx.j2, j3 = idx.j3, fb = idx.feedback;

        for (size_t k = 0; k < st.length; ++k) {
            const unsigned a1 = q1[k];
            j1 = w.m1.v[j1 + (a1 + fb)];
            const unsigned b1 = w.t1[j1];
            q1[k] = q1[k + kN1] = static_cast<uint16_t>(b1);
            w.t1[j1] = w.t1[j1 + kN1] = static_cast<uint16_t>(a1);
            const unsigned d = w.t1[a1 + b1] & 0xFFu;

            const unsigned a2 = q2[k];
            j2 = w.m2.v[j2 + (a2 + d)];
            const unsigned b2 = w.t2[j2];
            q2[k] = q2[k + kN2] = static_cast<uint16_t>(b2);
            w.t2[j2] = w.t2[j2 + kN2] = static_cast<uint16_t>(a2);
            const unsigned o = w.t2[a2 + b2];

            const unsigned a3 = q3[k];
            j3 = w.m3.v[j3 + (a3 + o)];
            const unsigned b3 = w.t3[j3];
            q3[k] = q3[k + kN3] = static_cast<uint16_t>(b3);
            w.t3[j3] = w.t3[j3 + kN3] = static_cast<uint16_t>(a3);
            const unsigned e = w.t3[a3 + b3];

            const unsigned c = p[k];
            p[k] = static_cast<uint8_t>(c ^ (d + o + e));
            fb = c;
        }

        const auto last = static_cast<unsigned>(st.length - 1);
        idx = Indices{st.s1 + last, j1, st.s2 + last, j2, st.s3 + last, j3, fb};
        p += st.length;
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
