// Table layouts for the cipher's buffer passes, as benchmark variants.
//
// Which layout is fastest depends on the CPU (load latency, how many stores a
// cycle it retires, how it forwards a store to a later load), so the layouts
// tried live here, each producing exactly the bytes of the production passes,
// and bench_cipher_layouts.cpp times them side by side with the production
// EncryptBuffer/DecryptBuffer. Re-run it on a new CPU before changing the
// layout in cryptor/core/cipher_buffer.cpp.
//
// A layout is a set of choices (the production passes use the one named
// u16_table_fold_ahead in bench_cipher_layouts.cpp):
//   T1, T23     element type of the first table and of the second and third
//               (the second and third hold values below 256, so a byte fits)
//   kCmov       reduce j by compare-and-subtract instead of a lookup table
//   kFold       form base + first summand as a pointer beside the chain, so that
//               the load on the chain needs no addition before it
//   kDecCopies  copies of each table kept in decryption (1 or 2); with one the
//               output read T[(T[i] + T[j]) mod N] needs a reduction
//   kByteD      read d = P1[..] mod 256 as the entry's first byte in memory
//               instead of masking the loaded value (x86-64 is little-endian)
//   kAhead      read the next byte's T[i + 1] before this byte's swap stores
//               and patch it when j == i + 1, so that the read never waits
//               for a store address (or is replayed when it guessed wrong)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace cipher_layouts {

constexpr unsigned kN1 = 463;
constexpr unsigned kN2 = 251;
constexpr unsigned kN3 = 181;

// The cipher's state as plain numbers (permutations and indices), independent
// of the program's own state type.
struct PlainState {
    uint16_t P1[kN1], P2[kN2], P3[kN3];
    unsigned i1, j1, i2, j2, i3, j3, feedback;
};

template <unsigned N>
struct ModTable {
    uint16_t v[4 * N];
    constexpr ModTable() : v() {
        for (unsigned x = 0; x < 4 * N; ++x)
            v[x] = static_cast<uint16_t>(x % N);
    }
};
inline constexpr ModTable<kN1> kMod1;
inline constexpr ModTable<kN2> kMod2;
inline constexpr ModTable<kN3> kMod3;

// Keeps the compiler from folding the pointer back into the index sum.
template <typename P>
inline P* Opaque(P* p) {
    asm("" : "+r"(p));
    return p;
}

template <typename T1_, typename T23_, bool kCmov_, bool kFold_, unsigned kDecCopies_, bool kByteD_,
          bool kAhead_ = false>
struct Layout {
    using T1 = T1_;
    using T23 = T23_;
    static constexpr bool kCmov = kCmov_;
    static constexpr bool kFold = kFold_;
    static constexpr unsigned kDecCopies = kDecCopies_;
    static constexpr bool kByteD = kByteD_;
    static constexpr bool kAhead = kAhead_;
};

// Encryption needs 2, 3 and 3 copies: j + T[i] reduced plus an input below 256
// stays below 2N, 3N and 3N; T[i] + T[j] below 2N.
constexpr unsigned kEncCopies1 = 2, kEncCopies2 = 3, kEncCopies3 = 3;

template <class L>
struct Tables {
    typename L::T1 t1[kN1 * kEncCopies1];
    typename L::T23 t2[kN2 * kEncCopies2];
    typename L::T23 t3[kN3 * kEncCopies3];
    ModTable<kN1> m1 = kMod1;
    ModTable<kN2> m2 = kMod2;
    ModTable<kN3> m3 = kMod3;
};

// x mod N for x < limit.
template <unsigned N, unsigned kLimit, bool kCmov>
inline unsigned Reduce(unsigned x, const ModTable<N>& m) {
    static_assert(kLimit <= 4 * N);
    if constexpr (kCmov) {
        if constexpr (kLimit > 3 * N)
            x = x >= 3 * N ? x - 3 * N : x;
        if constexpr (kLimit > 2 * N)
            x = x >= 2 * N ? x - 2 * N : x;
        x = x >= N ? x - N : x;
        return x;
    } else {
        return m.v[x];
    }
}

template <class L>
void Load(const PlainState& s, Tables<L>& t, unsigned copies1, unsigned copies23) {
    for (unsigned c = 0; c < copies1; ++c)
        for (unsigned k = 0; k < kN1; ++k)
            t.t1[c * kN1 + k] = static_cast<typename L::T1>(s.P1[k]);
    for (unsigned c = 0; c < copies23; ++c) {
        for (unsigned k = 0; k < kN2; ++k)
            t.t2[c * kN2 + k] = static_cast<typename L::T23>(s.P2[k]);
        for (unsigned k = 0; k < kN3; ++k)
            t.t3[c * kN3 + k] = static_cast<typename L::T23>(s.P3[k]);
    }
}

template <class L>
void Store(const Tables<L>& t, PlainState& s) {
    for (unsigned k = 0; k < kN1; ++k)
        s.P1[k] = t.t1[k];
    for (unsigned k = 0; k < kN2; ++k)
        s.P2[k] = t.t2[k];
    for (unsigned k = 0; k < kN3; ++k)
        s.P3[k] = t.t3[k];
}

struct Stretch {
    unsigned s1, s2, s3;
    size_t length;
};

inline Stretch NextStretch(const PlainState& x, size_t remaining) {
    Stretch st;
    st.s1 = x.i1 + 1 == kN1 ? 0 : x.i1 + 1;
    st.s2 = x.i2 + 1 == kN2 ? 0 : x.i2 + 1;
    st.s3 = x.i3 + 1 == kN3 ? 0 : x.i3 + 1;
    st.length = std::min<size_t>({remaining, kN1 - st.s1, kN2 - st.s2, kN3 - st.s3});
    return st;
}

template <unsigned N, unsigned kCopies, typename T>
inline void WriteCopies(T* at, unsigned value) {
    for (unsigned c = 0; c < kCopies; ++c)
        at[c * N] = static_cast<T>(value);
}

// T[base + v]: with kFold the pointer T + base is formed beside the chain.
template <bool kFold, typename T>
inline unsigned ReadAt(const T* table, unsigned base, unsigned v) {
    if constexpr (kFold)
        return Opaque(table + base)[v];
    else
        return table[base + v];
}

// The low byte of T[base + v].
template <class L, typename T>
inline unsigned LowByteAt(const T* table, unsigned base, unsigned v) {
    if constexpr (L::kByteD) {
        const uint8_t* bytes =
            reinterpret_cast<const uint8_t*>(L::kFold ? Opaque(table + base) : table + base);
        return bytes[v * sizeof(T)];
    } else {
        return ReadAt<L::kFold>(table, base, v) & 0xFFu;
    }
}

template <class L>
void Encrypt(PlainState& s, uint8_t* p, size_t n) {
    Tables<L> w{};  // copies that Load leaves out are still read (and ignored) at a stretch's end
    Load(s, w, kEncCopies1, kEncCopies2);
    while (n > 0) {
        const Stretch st = NextStretch(s, n);
        auto* const q1 = w.t1 + st.s1;
        auto* const q2 = w.t2 + st.s2;
        auto* const q3 = w.t3 + st.s3;
        unsigned j1 = s.j1, j2 = s.j2, j3 = s.j3, fb = s.feedback;
        // The stretch's first T[i]; q[length] is still inside the copies.
        unsigned n1 = q1[0], n2 = q2[0], n3 = q3[0];
        for (size_t k = 0; k < st.length; ++k) {
            const unsigned a1 = L::kAhead ? n1 : q1[k];
            const unsigned r1 = Reduce<kN1, 2 * kN1, L::kCmov>(j1 + a1, w.m1);
            const unsigned b1 = ReadAt<L::kFold>(w.t1, r1, fb);
            j1 = Reduce<kN1, kN1 + 256, L::kCmov>(r1 + fb, w.m1);
            const unsigned ahead1 = L::kAhead ? unsigned(q1[k + 1]) : 0;
            WriteCopies<kN1, kEncCopies1>(q1 + k, b1);
            WriteCopies<kN1, kEncCopies1>(w.t1 + j1, a1);
            if constexpr (L::kAhead)
                n1 = j1 == st.s1 + k + 1 ? a1 : ahead1;
            const unsigned d = LowByteAt<L>(w.t1, a1, b1);

            const unsigned a2 = L::kAhead ? n2 : q2[k];
            const unsigned r2 = Reduce<kN2, 2 * kN2, L::kCmov>(j2 + a2, w.m2);
            const unsigned b2 = ReadAt<L::kFold>(w.t2, r2, d);
            j2 = Reduce<kN2, kN2 + 256, L::kCmov>(r2 + d, w.m2);
            const unsigned ahead2 = L::kAhead ? unsigned(q2[k + 1]) : 0;
            WriteCopies<kN2, kEncCopies2>(q2 + k, b2);
            WriteCopies<kN2, kEncCopies2>(w.t2 + j2, a2);
            if constexpr (L::kAhead)
                n2 = j2 == st.s2 + k + 1 ? a2 : ahead2;
            const unsigned o = ReadAt<L::kFold>(w.t2, a2, b2);

            const unsigned a3 = L::kAhead ? n3 : q3[k];
            const unsigned r3 = Reduce<kN3, 2 * kN3, L::kCmov>(j3 + a3, w.m3);
            const unsigned b3 = ReadAt<L::kFold>(w.t3, r3, o);
            j3 = Reduce<kN3, kN3 + 251, L::kCmov>(r3 + o, w.m3);
            const unsigned ahead3 = L::kAhead ? unsigned(q3[k + 1]) : 0;
            WriteCopies<kN3, kEncCopies3>(q3 + k, b3);
            WriteCopies<kN3, kEncCopies3>(w.t3 + j3, a3);
            if constexpr (L::kAhead)
                n3 = j3 == st.s3 + k + 1 ? a3 : ahead3;
            const unsigned e = ReadAt<L::kFold>(w.t3, a3, b3);

            const unsigned c = (p[k] ^ (d + o + e)) & 0xFFu;
            p[k] = static_cast<uint8_t>(c);
            fb = c;
        }
        const auto last = static_cast<unsigned>(st.length - 1);
        s.i1 = st.s1 + last;
        s.i2 = st.s2 + last;
        s.i3 = st.s3 + last;
        s.j1 = j1;
        s.j2 = j2;
        s.j3 = j3;
        s.feedback = fb;
        p += st.length;
        n -= st.length;
    }
    Store(w, s);
}

// Decryption: the feedback is known in advance, so throughput sets the pace;
// the running j is reduced in one step from j + T[i] + input.
template <class L>
void Decrypt(PlainState& s, uint8_t* p, size_t n) {
    constexpr unsigned C = L::kDecCopies;
    Tables<L> w{};  // copies that Load leaves out are still read (and ignored) at a stretch's end
    Load(s, w, C, C);
    // T[(a + b) mod N]: from the second copy, or reduced first with one.
    auto out = [](const auto* t, unsigned a, unsigned b, const auto& m) -> unsigned {
        if constexpr (C >= 2)
            return ReadAt<L::kFold>(t, a, b);
        else
            return t[m.v[a + b]];
    };
    while (n > 0) {
        const Stretch st = NextStretch(s, n);
        auto* const q1 = w.t1 + st.s1;
        auto* const q2 = w.t2 + st.s2;
        auto* const q3 = w.t3 + st.s3;
        unsigned j1 = s.j1, j2 = s.j2, j3 = s.j3, fb = s.feedback;
        // The stretch's first T[i]; q[length] is still inside the copies.
        unsigned n1 = q1[0], n2 = q2[0], n3 = q3[0];
        for (size_t k = 0; k < st.length; ++k) {
            const unsigned a1 = L::kAhead ? n1 : q1[k];
            j1 = Reduce<kN1, 2 * kN1 + 256, L::kCmov>(j1 + (a1 + fb), w.m1);
            const unsigned b1 = w.t1[j1];
            const unsigned ahead1 = L::kAhead ? unsigned(q1[k + 1]) : 0;
            WriteCopies<kN1, C>(q1 + k, b1);
            WriteCopies<kN1, C>(w.t1 + j1, a1);
            if constexpr (L::kAhead)
                n1 = j1 == st.s1 + k + 1 ? a1 : ahead1;
            const unsigned d = out(w.t1, a1, b1, w.m1) & 0xFFu;

            const unsigned a2 = L::kAhead ? n2 : q2[k];
            j2 = Reduce<kN2, 2 * kN2 + 256, L::kCmov>(j2 + (a2 + d), w.m2);
            const unsigned b2 = w.t2[j2];
            const unsigned ahead2 = L::kAhead ? unsigned(q2[k + 1]) : 0;
            WriteCopies<kN2, C>(q2 + k, b2);
            WriteCopies<kN2, C>(w.t2 + j2, a2);
            if constexpr (L::kAhead)
                n2 = j2 == st.s2 + k + 1 ? a2 : ahead2;
            const unsigned o = out(w.t2, a2, b2, w.m2);

            const unsigned a3 = L::kAhead ? n3 : q3[k];
            j3 = Reduce<kN3, 2 * kN3 + 251, L::kCmov>(j3 + (a3 + o), w.m3);
            const unsigned b3 = w.t3[j3];
            const unsigned ahead3 = L::kAhead ? unsigned(q3[k + 1]) : 0;
            WriteCopies<kN3, C>(q3 + k, b3);
            WriteCopies<kN3, C>(w.t3 + j3, a3);
            if constexpr (L::kAhead)
                n3 = j3 == st.s3 + k + 1 ? a3 : ahead3;
            const unsigned e = out(w.t3, a3, b3, w.m3);

            const unsigned c = p[k];
            p[k] = static_cast<uint8_t>(c ^ (d + o + e));
            fb = c;
        }
        const auto last = static_cast<unsigned>(st.length - 1);
        s.i1 = st.s1 + last;
        s.i2 = st.s2 + last;
        s.i3 = st.s3 + last;
        s.j1 = j1;
        s.j2 = j2;
        s.j3 = j3;
        s.feedback = fb;
        p += st.length;
        n -= st.length;
    }
    Store(w, s);
}

}  // namespace cipher_layouts
