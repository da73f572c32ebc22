// Cipher throughput in MB/s: the fast buffer passes against the byte routines
// (the reference byte routines, one step at a time). Run by hand:
//   cmake -S . -B build-bench -DCORVANE_BENCH=ON && cmake --build build-bench --target
//   cryptor_bench_cipher nice -n 10 build-bench/bin/cryptor_bench_cipher
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/cipher.h"

namespace {

// Seed 1 gives the same data on every run; each byte keeps the low 8 bits of a 32-bit draw.
std::vector<uint8_t> Data(size_t n) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(1);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// The buffer is encrypted in place again on each iteration, so each pass takes the previous pass's
// output and the cipher state carries on between iterations, as in one long stream.
void BM_EncryptBuffer(benchmark::State& state) {
    std::vector<uint8_t> data = Data(static_cast<size_t>(state.range(0)));
    cryptor::Cipher cipher;
    cipher.CipherInit("benchmark key", "pcc");
    for (auto _ : state) {
        cipher.EncryptBuffer(data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Decrypting again and again without a matching encryption yields no meaningful plaintext; only
// the time per byte is measured here.
void BM_DecryptBuffer(benchmark::State& state) {
    std::vector<uint8_t> data = Data(static_cast<size_t>(state.range(0)));
    cryptor::Cipher cipher;
    cipher.CipherInit("benchmark key", "pcc");
    for (auto _ : state) {
        cipher.DecryptBuffer(data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// One EncryptByte call per byte, with the same key and data as BM_EncryptBuffer, so the two rates
// show what the buffer pass gains over the byte routine.
void BM_EncryptByteLoop(benchmark::State& state) {
    std::vector<uint8_t> data = Data(static_cast<size_t>(state.range(0)));
    cryptor::Cipher cipher;
    cipher.CipherInit("benchmark key", "pcc");
    for (auto _ : state) {
        for (auto& b : data)
            b = cipher.EncryptByte(b);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The decryption counterpart of the byte loop, keyed like BM_DecryptBuffer so the two rates
// compare directly.
void BM_DecryptByteLoop(benchmark::State& state) {
    std::vector<uint8_t> data = Data(static_cast<size_t>(state.range(0)));
    cryptor::Cipher cipher;
    cipher.CipherInit("benchmark key", "pcc");
    for (auto _ : state) {
        for (auto& b : data)
            b = cipher.DecryptByte(b);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Times keying alone, with the same two arguments as the other benchmarks; no byte count is set,
// so only the time per call is reported.
void BM_CipherInit(benchmark::State& state) {
    cryptor::Cipher cipher;
    for (auto _ : state)
        cipher.CipherInit("benchmark key", "pcc");
}

// The result goes to DoNotOptimize so that the call is not dropped as unused.
void BM_MakeRandomPrefix(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(cryptor::MakeRandomPrefix());
}

}  // namespace

// 1 MiB and 10 MiB; the byte loops run only at 1 MiB.
BENCHMARK(BM_EncryptBuffer)->Arg(1 << 20)->Arg(10 << 20);
BENCHMARK(BM_DecryptBuffer)->Arg(1 << 20)->Arg(10 << 20);
BENCHMARK(BM_EncryptByteLoop)->Arg(1 << 20);
BENCHMARK(BM_DecryptByteLoop)->Arg(1 << 20);
BENCHMARK(BM_CipherInit);
BENCHMARK(BM_MakeRandomPrefix);
