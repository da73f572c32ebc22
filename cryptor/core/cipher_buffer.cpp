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

inline unsigned Reduce1(unsigned x, unsigned n) { return x >= n ? x - n : x; }      // x < 2n
inline unsigned Reduce2(unsigned x, unsigned n) { return Reduce1(Reduce1(x, n), n); }  // x < 3n

struct FastCipher {
    uint16_t t1[kN1 * kCopies1];
    uint16_t t2[kN2 * kCopies2];
    uint16_t t3[kN3 * kCopies3];
    unsigned i1, j1, i2, j2, i3, j3;
    unsigned feedback;

    void Load(const CipherState& st) {
        for (unsigned c = 0; c < kCopies1; ++c)
            for (unsigned k = 0; k < kN1; ++k) t1[c * kN1 + k] = static_cast<uint16_t>(st.P1[k]);
        for (unsigned c = 0; c < kCopies2; ++c)
            for (unsigned k = 0; k < kN2; ++k) t2[c * kN2 + k] = static_cast<uint16_t>(st.P2[k]);
        for (unsigned c = 0; c < kCopies3; ++c)
            for (unsigned k = 0; k < kN3; ++k) t3[c * kN3 + k] = static_cast<uint16_t>(st.P3[k]);
        i1 = static_cast<uint16_t>(st.i1);
        j1 = static_cast<uint16_t>(st.j1);
        i2 = static_cast<uint16_t>(st.i2);
        j2 = static_cast<uint16_t>(st.j2);
        i3 = static_cast<uint16_t>(st.i3);
        j3 = static_cast<uint16_t>(st.j3);
        feedback = st.Feedback;
    }

    void Store(CipherState& st) const {
        for (unsigned k = 0; k < kN1; ++k) st.P1[k] = static_cast<int16_t>(t1[k]);
        for (unsigned k = 0; k < kN2; ++k) st.P2[k] = static_cast<int16_t>(t2[k]);
        for (unsigned k = 0; k < kN3; ++k) st.P3[k] = static_cast<int16_t>(t3[k]);
        st.i1 = static_cast<int16_t>(i1);
        st.j1 = static_cast<int16_t>(j1);
        st.i2 = static_cast<int16_t>(i2);
        st.j2 = static_cast<int16_t>(j2);
        st.i3 = static_cast<int16_t>(i3);
        st.j3 = static_cast<int16_t>(j3);
        st.Feedback = static_cast<uint8_t>(feedback);
    }

    // One keystream byte; the caller sets `feedback` afterwards.
    inline unsigned Next() {
        i1 = i1 + 1 == kN1 ? 0 : i1 + 1;
        const unsigned a1 = t1[i1];
        const unsigned x1 = Reduce1(j1 + a1, kN1) + feedback;
        const unsigned b1 = t1[x1];
        j1 = Reduce1(x1, kN1);
        t1[i1] = t1[i1 + kN1] = static_cast<uint16_t>(b1);
        t1[j1] = t1[j1 + kN1] = static_cast<uint16_t>(a1);
        const unsigned d = t1[a1 + b1] & 0xFFu;

        i2 = i2 + 1 == kN2 ? 0 : i2 + 1;
        const unsigned a2 = t2[i2];
        const unsigned x2 = Reduce1(j2 + a2, kN2) + d;
        const unsigned b2 = t2[x2];
        j2 = Reduce2(x2, kN2);
        t2[i2] = t2[i2 + kN2] = t2[i2 + 2 * kN2] = static_cast<uint16_t>(b2);
        t2[j2] = t2[j2 + kN2] = t2[j2 + 2 * kN2] = static_cast<uint16_t>(a2);
        const unsigned o = t2[a2 + b2];

        i3 = i3 + 1 == kN3 ? 0 : i3 + 1;
        const unsigned a3 = t3[i3];
        const unsigned x3 = Reduce1(j3 + a3, kN3) + o;
        const unsigned b3 = t3[x3];
        j3 = Reduce2(x3, kN3);
        t3[i3] = t3[i3 + kN3] = t3[i3 + 2 * kN3] = static_cast<uint16_t>(b3);
        t3[j3] = t3[j3 + kN3] = t3[j3 + 2 * kN3] = static_cast<uint16_t>(a3);
        const unsigned e = t3[a3 + b3];

        return (d + o + e) & 0xFFu;
    }

    void Encrypt(uint8_t* p, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            const unsigned c = p[k] ^ Next();
            p[k] = static_cast<uint8_t>(c);
            feedback = c;
        }
    }

    void Decrypt(uint8_t* p, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            const unsigned c = p[k];
            p[k] = static_cast<uint8_t>(c ^ Next());
            feedback = c;
        }
    }
};

// Runs `step` over the buffer in the pieces between poll points. A poll
// follows bytes 0, 5000, 10000, ... and maps the index into the band
// [base, base + span]. Returns early on cancel.
template <typename Step>
void RunPass(uint8_t* data, size_t size, double base, double span, Step step) {
    if (size == 0) return;
    const size_t last = size - 1;
    size_t done = 0;  // bytes processed so far
    size_t poll_at = 0;
    while (done < size) {
        const size_t end = std::min(poll_at, last) + 1;  // process up to and including poll_at
        step(data + done, end - done);
        done = end;
        if (done - 1 != poll_at) break;  // the buffer ended before the next poll point
        // A one-byte buffer has no fraction i / last; its only byte completes the band.
        const double share = last == 0 ? span
                                       : span * static_cast<double>(poll_at) /
                                             static_cast<double>(last);
        if (PollProgress(base + share)) return;
        poll_at += kPollInterval;
    }
}

}  // namespace

void EncryptBuffer(uint8_t* data, size_t size) {
    if (size == 0) return;
    FastCipher fc;
    fc.Load(detail::MutableCipherState());
    RunPass(data, size, 56.0, 44.0, [&fc](uint8_t* p, size_t n) { fc.Encrypt(p, n); });
    fc.Store(detail::MutableCipherState());
}

void DecryptBuffer(uint8_t* data, size_t size) {
    if (size == 0) return;
    FastCipher fc;
    fc.Load(detail::MutableCipherState());
    RunPass(data, size, 0.0, 50.0, [&fc](uint8_t* p, size_t n) { fc.Decrypt(p, n); });
    fc.Store(detail::MutableCipherState());
}

}  // namespace cryptor
