// The cipher passes in every table layout of cipher_layouts.h, beside the
// production EncryptBuffer/DecryptBuffer, in one run. Each layout is checked
// against the production bytes before it is timed. cipher_layouts.sh runs this
// with interleaved repetitions and prints each layout's speed relative to the
// fastest; the production pass should stay within 10 % of it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cipher_layouts.h"
#include "core/cipher.h"

namespace {

namespace cl = cipher_layouts;

// 4 << 20 = 4194304 bytes per timed pass, the same for every layout and for the production pass,
// so their rates compare.
constexpr size_t kBytes = 4 << 20;

// Seed 1 gives the same input to SameBytes and to the timed runs on every run.
std::vector<uint8_t> Data(size_t n) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(1);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// The program's cipher, keyed for the benchmark: the only code here that knows
// its interface.
struct ProductionCipher {
    // Keyed in the constructor, so every instance starts in the state that KeyedPlainState copies
    // out.
    cryptor::Cipher cipher;
    ProductionCipher() { cipher.CipherInit("benchmark key", "pcc"); }
    void Encrypt(uint8_t* p, size_t n) { cipher.EncryptBuffer(p, n); }
    void Decrypt(uint8_t* p, size_t n) { cipher.DecryptBuffer(p, n); }
    const cryptor::CipherState& State() const { return cipher.State(); }
};

// A freshly keyed cipher's state as plain numbers.
cl::PlainState KeyedPlainState() {
    // The memcpy calls copy sizeof of PlainState's arrays from the cipher's P1, P2 and P3, so
    // those must hold at least as many bytes, with the same element format, for the copy to be
    // exact.
    const ProductionCipher production;
    const cryptor::CipherState& st = production.State();
    cl::PlainState s{};
    std::memcpy(s.P1, st.P1, sizeof s.P1);
    std::memcpy(s.P2, st.P2, sizeof s.P2);
    std::memcpy(s.P3, st.P3, sizeof s.P3);
    s.i1 = static_cast<unsigned>(st.i1), s.j1 = static_cast<unsigned>(st.j1);
    s.i2 = static_cast<unsigned>(st.i2), s.j2 = static_cast<unsigned>(st.j2);
    s.i3 = static_cast<unsigned>(st.i3), s.j3 = static_cast<unsigned>(st.j3);
    s.feedback = st.Feedback;
    return s;
}

// The layout's bytes against the production pass's, over pieces of odd sizes
// so that the state is stored and loaded between them.
template <class L, bool kEncrypt>
bool SameBytes() {
    // The pieces sum to the input length: 1 + 462 = 463 is one full turn of the first table, and 1
    // + 462 + 7919 + 65536 + 126082 = 200000.
    const std::vector<uint8_t> input = Data(200000);
    std::vector<uint8_t> expected = input, got = input;
    // s and production start from the same keying. Each direction runs on the raw input and is
    // compared only with the production pass of the same direction.
    cl::PlainState s = KeyedPlainState();
    ProductionCipher production;
    const size_t pieces[] = {1, 462, 7919, 65536, 126082};
    size_t at = 0;
    // Each call loads the tables from s and stores them back at its end, so a piece boundary
    // inside a stretch checks that the indices and feedback carry over.
    for (size_t n : pieces) {
        if (kEncrypt) {
            production.Encrypt(expected.data() + at, n);
            cl::Encrypt<L>(s, got.data() + at, n);
        } else {
            production.Decrypt(expected.data() + at, n);
            cl::Decrypt<L>(s, got.data() + at, n);
        }
        at += n;
    }
    // at == input.size() guards against piece sizes that no longer add up to the input, which
    // would leave part of it unchecked.
    return at == input.size() && got == expected;
}

template <class L, bool kEncrypt>
void BM_Layout(benchmark::State& state) {
    // The check runs before timing, so a layout whose bytes differ is reported as an error and
    // never as a speed.
    if (!SameBytes<L, kEncrypt>()) {
        state.SkipWithError("layout's bytes differ from the production pass");
        return;
    }
    std::vector<uint8_t> data = Data(kBytes);
    // s carries over from one iteration to the next, like the production cipher's state in
    // BM_Production.
    cl::PlainState s = KeyedPlainState();
    for (auto _ : state) {
        if (kEncrypt)
            cl::Encrypt<L>(s, data.data(), data.size());
        else
            cl::Decrypt<L>(s, data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kBytes));
}

// Same buffer size and data as BM_Layout, so the production rate sits on the same scale as the
// layouts.
template <bool kEncrypt>
void BM_Production(benchmark::State& state) {
    std::vector<uint8_t> data = Data(kBytes);
    ProductionCipher production;
    for (auto _ : state) {
        if (kEncrypt)
            production.Encrypt(data.data(), data.size());
        else
            production.Decrypt(data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kBytes));
}

//                                 T1        T23       cmov   fold   dec copies byte d
using U16Table = cl::Layout<uint16_t, uint16_t, false, false, 2, false>;
using U16TableFold = cl::Layout<uint16_t, uint16_t, false, true, 2, true>;
using U32Table = cl::Layout<uint32_t, uint32_t, false, false, 2, false>;
using U32TableFold = cl::Layout<uint32_t, uint32_t, false, true, 2, true>;
using U16U8TableFold = cl::Layout<uint16_t, uint8_t, false, true, 2, true>;
using U16Cmov = cl::Layout<uint16_t, uint16_t, true, false, 2, false>;
using U16CmovFold = cl::Layout<uint16_t, uint16_t, true, true, 2, true>;
using U32CmovFold = cl::Layout<uint32_t, uint32_t, true, true, 2, true>;
using U16U8CmovFold = cl::Layout<uint16_t, uint8_t, true, true, 2, true>;
using U16Table1 = cl::Layout<uint16_t, uint16_t, false, false, 1, false>;
using U32Table1 = cl::Layout<uint32_t, uint32_t, false, false, 1, false>;
using U16U8Table1 = cl::Layout<uint16_t, uint8_t, false, false, 1, false>;
//                                      ... ahead
using U16TableFoldAhead = cl::Layout<uint16_t, uint16_t, false, true, 2, true, true>;
using U32TableFoldAhead = cl::Layout<uint32_t, uint32_t, false, true, 2, true, true>;
using U32CmovFoldAhead = cl::Layout<uint32_t, uint32_t, true, true, 2, true, true>;
using U32Table1Ahead = cl::Layout<uint32_t, uint32_t, false, false, 1, false, true>;

// Names the runs Encrypt/<name> and Decrypt/<name>. With decryptOnly only the decrypt run is
// registered, since Encrypt always uses the fixed encryption copy counts and ignores kDecCopies.
template <class L>
void Register(const std::string& name, bool decryptOnly = false) {
    if (!decryptOnly)
        benchmark::RegisterBenchmark(("Encrypt/" + name).c_str(), BM_Layout<L, true>);
    benchmark::RegisterBenchmark(("Decrypt/" + name).c_str(), BM_Layout<L, false>);
}

// Registers the production runs first, then each layout under its own name; returns 0 only so that
// kRegistered has a value.
int RegisterAll() {
    benchmark::RegisterBenchmark("Encrypt/production", BM_Production<true>);
    benchmark::RegisterBenchmark("Decrypt/production", BM_Production<false>);
    Register<U16Table>("u16_table");
    Register<U16TableFold>("u16_table_fold");
    Register<U32Table>("u32_table");
    Register<U32TableFold>("u32_table_fold");
    Register<U16U8TableFold>("u16u8_table_fold");
    Register<U16Cmov>("u16_cmov");
    Register<U16CmovFold>("u16_cmov_fold");
    Register<U32CmovFold>("u32_cmov_fold");
    Register<U16U8CmovFold>("u16u8_cmov_fold");
    // One copy only changes decryption.
    Register<U16Table1>("u16_table_1copy", true);
    Register<U32Table1>("u32_table_1copy", true);
    Register<U16U8Table1>("u16u8_table_1copy", true);
    Register<U16TableFoldAhead>("u16_table_fold_ahead");
    Register<U32TableFoldAhead>("u32_table_fold_ahead");
    Register<U32CmovFoldAhead>("u32_cmov_fold_ahead");
    Register<U32Table1Ahead>("u32_table_1copy_ahead", true);
    return 0;
}

// Initializing this namespace-scope constant calls RegisterAll during static initialization, so
// every benchmark is registered before main runs; the value itself is never read.
const int kRegistered = RegisterAll();

}  // namespace
