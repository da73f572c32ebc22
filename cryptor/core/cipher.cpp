#include "core/cipher.h"

#include <cstring>

#include "core/secure_wipe.h"

namespace cryptor {

namespace {

constexpr int kSize1 = 463;
constexpr int kSize2 = 251;
constexpr int kSize3 = 181;

}  // namespace

Cipher::~Cipher() {
    // The tables are derived from the key: they go like the key does.
    SecureWipe(&state_, sizeof state_);
}

void Cipher::CipherInit(std::string_view key, std::string_view pcc) {
    // Own copies, so that they can be wiped whatever the caller does with its
    // strings.
    std::string kb(key);
    std::string pb(pcc);
    const size_t m = kb.size();
    const size_t q = pb.size();
    CipherState& st = state_;

    // One running shuffle index for all three tables: it is never reset, so
    // each table's shuffle continues from where the previous one ended.
    int s = 0;

    for (int i = 0; i < kSize1; ++i)
        st.P1[i] = static_cast<int16_t>(i);
    st.i1 = st.j1 = 0;
    for (int i = 0; i < kSize1; ++i) {
        // Callers never pass an empty key; should one arrive it adds nothing
        // instead of dividing by zero.
        const int k = m ? static_cast<uint8_t>(kb[i % m]) : 0;
        s = (s + st.P1[i] + k) % kSize1;
        std::swap(st.P1[i], st.P1[s]);
    }

    uint8_t mixA[17] = {};
    for (int i = 0; i < kSize1; ++i)
        mixA[i % 17] ^= static_cast<uint8_t>(st.P1[i] % 256);

    for (int i = 0; i < kSize2; ++i)
        st.P2[i] = static_cast<int16_t>(i);
    st.i2 = st.j2 = 0;
    for (int i = 0; i < kSize2; ++i) {
        s = (s + st.P2[i] + mixA[i % 17]) % kSize2;
        std::swap(st.P2[i], st.P2[s]);
    }

    uint8_t mixB[23] = {};
    for (int i = 0; i < kSize2; ++i)
        mixB[i % 23] ^= static_cast<uint8_t>(st.P2[i] % 256);
    if (q > 0) {
        for (int i = 0; i < 23; ++i)
            mixB[i] ^= static_cast<uint8_t>(pb[i % q]);
    }

    for (int i = 0; i < kSize3; ++i)
        st.P3[i] = static_cast<int16_t>(i);
    st.i2 = st.j2 = 0;
    for (int i = 0; i < kSize3; ++i) {
        s = (s + st.P3[i] + mixB[i % 23]) % kSize3;
        std::swap(st.P3[i], st.P3[s]);
    }

    st.i3 = st.j3 = 0;
    st.Feedback = 0;

    SecureWipe(kb);
    SecureWipe(pb);
    SecureWipe(mixA, sizeof mixA);
    SecureWipe(mixB, sizeof mixB);
}

uint8_t Cipher::NextKeyByte() {
    CipherState& st = state_;

    st.i1 = static_cast<int16_t>((st.i1 + 1) % kSize1);
    st.j1 = static_cast<int16_t>((st.j1 + st.P1[st.i1] + st.Feedback) % kSize1);
    std::swap(st.P1[st.i1], st.P1[st.j1]);
    const int d = st.P1[(st.P1[st.i1] + st.P1[st.j1]) % kSize1] % 256;

    st.i2 = static_cast<int16_t>((st.i2 + 1) % kSize2);
    st.j2 = static_cast<int16_t>((st.j2 + st.P2[st.i2] + d) % kSize2);
    std::swap(st.P2[st.i2], st.P2[st.j2]);
    const int o = st.P2[(st.P2[st.i2] + st.P2[st.j2]) % kSize2];

    st.i3 = static_cast<int16_t>((st.i3 + 1) % kSize3);
    st.j3 = static_cast<int16_t>((st.j3 + st.P3[st.i3] + o) % kSize3);
    std::swap(st.P3[st.i3], st.P3[st.j3]);
    const int e = st.P3[(st.P3[st.i3] + st.P3[st.j3]) % kSize3];

    return static_cast<uint8_t>((d + o + e) % 256);
}

uint8_t Cipher::EncryptByte(uint8_t plain) {
    const uint8_t c = plain ^ NextKeyByte();
    state_.Feedback = c;
    return c;
}

uint8_t Cipher::DecryptByte(uint8_t cipher) {
    const uint8_t k = NextKeyByte();
    state_.Feedback = cipher;
    return cipher ^ k;
}

}  // namespace cryptor
