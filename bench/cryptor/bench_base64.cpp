// Base64 throughput in bytes of binary data per second, with the 60-character
// lines of the armoured messages, next to a plain copy for scale.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "core/base64.h"

namespace {

// The fixed seed gives every run and every size the same bytes, so rates from different runs
// compare; each char keeps the low 8 bits of a 64-bit draw.
std::string RandomBytes(size_t size) {
    std::mt19937_64 rng(3);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(rng());
    return out;
}

// The 60 passed to Base64Encode is the line width. The byte count is the binary input, not the
// longer encoded text, so encode and decode rates share one scale.
void BM_Base64Encode(benchmark::State& state) {
    const std::string bytes = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(cryptor::Base64Encode(bytes, 60).data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// out is kept past the loop so the last round trip can be compared with the input; a mismatch
// marks the run as failed instead of reporting a rate.
void BM_Base64Decode(benchmark::State& state) {
    const std::string bytes = RandomBytes(static_cast<size_t>(state.range(0)));
    const std::string text = cryptor::Base64Encode(bytes, 60);
    std::string out;
    for (auto _ : state) {
        out = cryptor::Base64Decode(text);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != bytes) state.SkipWithError("round trip failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Copying the same 16 MiB in memory sets the ceiling that both Base64 directions are read against.
void BM_Copy(benchmark::State& state) {
    const std::string bytes = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string copy = bytes;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

// The sizes are 4 KiB, 1 MiB and 16 MiB (4 << 10 = 4096, 1 << 20 = 1048576, 16 << 20 = 16777216).
BENCHMARK(BM_Base64Encode)->Arg(4 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(BM_Base64Decode)->Arg(4 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(BM_Copy)->Arg(16 << 20);
