/*
 * Three permutation tables of 463, 251 and 181 entries are shuffled in turn: the first from the
 * key, the second from a 17-byte mix of the first, the third from a 23-byte mix of the second with
 * the PCC folded in. Each keystream byte then steps all three generators in a chain, each one's
 * output moving the next one's index, while the last ciphertext byte moves the first. Init must
 * run before any byte is processed, because State's tables are left unfilled until then.
 */
#pragma once

// A deliberately literal transcription of the cipher's key schedule and
// keystream, step by step as the algorithm states them: plain `%` on every
// sum, one table per generator, no copies, nothing clever. The suites compare
// the fast production code against it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cipher_reference {

struct State {
    int16_t P1[463];
    int16_t P2[251];
    int16_t P3[181];
    int16_t i1 = 0, j1 = 0, i2 = 0, j2 = 0, i3 = 0, j3 = 0;
    uint8_t Feedback = 0;
};

inline void Init(State& st, const std::string& key, const std::string& pcc) {
    const int m = static_cast<int>(key.size());
    const int q = static_cast<int>(pcc.size());
    auto kb = [&](int i) { return static_cast<int>(static_cast<uint8_t>(key[i])); };
    auto pb = [&](int i) { return static_cast<int>(static_cast<uint8_t>(pcc[i])); };
    int s;
    // 1, 2
    for (int i = 0; i <= 462; i++)
        st.P1[i] = static_cast<int16_t>(i);
    st.i1 = 0;
    st.j1 = 0;
    s = 0;
    for (int i = 0; i <= 462; i++) {
        s = (s + st.P1[i] + kb(i % m)) % 463;
        std::swap(st.P1[i], st.P1[s]);
    }
    // 3
    int MixA[17] = {0};
    for (int i = 0; i <= 462; i++)
        MixA[i % 17] = MixA[i % 17] ^ (st.P1[i] % 256);
    // 4, 5
    for (int i = 0; i <= 250; i++)
        st.P2[i] = static_cast<int16_t>(i);
    st.i2 = 0;
    st.j2 = 0;
    for (int i = 0; i <= 250; i++) {
        // s is not reset here, so the P2 shuffle starts from the value that the P1 shuffle left in
        // s; the P3 shuffle below continues from it in the same way.
        s = (s + st.P2[i] + MixA[i % 17]) % 251;
        std::swap(st.P2[i], st.P2[s]);
    }
    // 6, 7
    int MixB[23] = {0};
    for (int i = 0; i <= 250; i++)
        MixB[i % 23] = MixB[i % 23] ^ (st.P2[i] % 256);
    // The PCC bytes repeat cyclically over the 23 entries; an empty PCC leaves MixB as it is.
    if (q >= 1)
        for (int i = 0; i <= 22; i++)
            MixB[i] = MixB[i] ^ pb(i % q);
    // 8, 9
    for (int i = 0; i <= 180; i++)
        st.P3[i] = static_cast<int16_t>(i);
    st.i2 = 0;
    st.j2 = 0;
    for (int i = 0; i <= 180; i++) {
        s = (s + st.P3[i] + MixB[i % 23]) % 181;
        std::swap(st.P3[i], st.P3[s]);
    }
    // 10
    st.i3 = 0;
    st.j3 = 0;
    st.Feedback = 0;
}

inline uint8_t NextKeyByte(State& st) {
    st.i1 = (st.i1 + 1) % 463;
    st.j1 = (st.j1 + st.P1[st.i1] + st.Feedback) % 463;
    std::swap(st.P1[st.i1], st.P1[st.j1]);
    // The % 256 is needed because P1 holds values up to 462; d then moves j2, and o moves j3 in
    // turn.
    int d = st.P1[(st.P1[st.i1] + st.P1[st.j1]) % 463] % 256;

    st.i2 = (st.i2 + 1) % 251;
    st.j2 = (st.j2 + st.P2[st.i2] + d) % 251;
    std::swap(st.P2[st.i2], st.P2[st.j2]);
    int o = st.P2[(st.P2[st.i2] + st.P2[st.j2]) % 251];

    st.i3 = (st.i3 + 1) % 181;
    st.j3 = (st.j3 + st.P3[st.i3] + o) % 181;
    std::swap(st.P3[st.i3], st.P3[st.j3]);
    int e = st.P3[(st.P3[st.i3] + st.P3[st.j3]) % 181];

    // For example, d = 200, o = 100 and e = 10 give 310 % 256 = 54.
    return static_cast<uint8_t>((d + o + e) % 256);
}

inline uint8_t EncryptByte(State& st, uint8_t p) {
    uint8_t k = NextKeyByte(st);
    uint8_t c = p ^ k;
    // Feedback is the ciphertext byte in both directions, so DecryptByte steps j1 exactly as
    // EncryptByte did.
    st.Feedback = c;
    return c;
}

inline uint8_t DecryptByte(State& st, uint8_t c) {
    uint8_t k = NextKeyByte(st);
    st.Feedback = c;
    return c ^ k;
}

// data is taken by value, enciphered in place and returned, with a fresh State for every call.
inline std::vector<uint8_t> Encrypt(const std::string& key, const std::string& pcc,
                                    std::vector<uint8_t> data) {
    State st;
    Init(st, key, pcc);
    for (auto& b : data)
        b = EncryptByte(st, b);
    return data;
}

}  // namespace cipher_reference
