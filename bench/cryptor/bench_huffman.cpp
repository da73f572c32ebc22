// HE3 throughput in bytes of uncompressed data per second, on text-like data
// (compresses to about 60 %) and random bytes (codes of about 8 bits), next to
// the literal bit-at-a-time coder of the tests and a plain copy for scale.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../cryptor/tests/huffman_reference.h"
#include "core/he3_stream.h"
#include "core/huffman.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The geometric pick (p = 0.12) makes the first words in the list far more frequent than the last,
// giving the skewed byte frequencies a Huffman code shrinks; the index wraps modulo the 28 words.
Bytes TextLike(size_t size) {
    static const char* const words[] = {
        "the ",      "of ",    "and ",    "to ",   "a ",         "in ",      "is ",
        "message ",  "key ",   "file ",   "that ", "encrypted ", "with ",    "for ",
        "Corvane ",  "data, ", "text. ",  "on ",   "be ",        "This ",    "it ",
        "window ",   "user ",  "bytes ",  "\r\n",  "2026 ",      "compress ", "(see) "};
    std::mt19937 rng(1);
    std::geometric_distribution<int> pick(0.12);
    Bytes out;
    // The last word can run past size, so 16 bytes of slack are reserved, and resize then trims
    // the output to exactly size bytes.
    out.reserve(size + 16);
    while (out.size() < size) {
        const char* w = words[pick(rng) % std::size(words)];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(size);
    return out;
}

// Seed 2: uniform random bytes, which leave nothing for the code to gain.
Bytes RandomBytes(size_t size) {
    std::mt19937_64 rng(2);
    Bytes out(size);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// kind 0 selects the text-like sample; any other value selects random bytes.
Bytes Sample(int kind, size_t size) { return kind == 0 ? TextLike(size) : RandomBytes(size); }

// Encodes a copy outside the timed loop and reports the block size as an integer percentage of the
// input, for example 600000 of 1000000 bytes gives 60.
void SetLabel(benchmark::State& state, int kind, const Bytes& input) {
    Bytes block = input;
    cryptor::HuffmanEncode(block);
    state.SetLabel(std::string(kind == 0 ? "text" : "random") + ", block " +
                   std::to_string(100 * block.size() / input.size()) + " % of input");
}

// HuffmanEncode replaces the buffer's contents, so each iteration first restores the input with
// timing paused; the copy is not counted in the rate.
void BM_He3Encode(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Bytes input = Sample(kind, static_cast<size_t>(state.range(1)));
    Bytes buffer;
    for (auto _ : state) {
        state.PauseTiming();
        buffer = input;
        state.ResumeTiming();
        cryptor::HuffmanEncode(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
    SetLabel(state, kind, input);
}

// The encoded block is built once before the loop and copied back with timing paused, as
// HuffmanDecode also works in place.
void BM_He3Decode(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Bytes input = Sample(kind, static_cast<size_t>(state.range(1)));
    Bytes block = input;
    cryptor::HuffmanEncode(block);
    Bytes buffer;
    for (auto _ : state) {
        state.PauseTiming();
        buffer = block;
        state.ResumeTiming();
        cryptor::HuffmanDecode(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Only the last iteration's output is checked; a mismatch marks the run as failed.
    if (buffer != input) state.SkipWithError("round trip failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
    SetLabel(state, kind, input);
}

// As the file flow decodes: the block arrives in 1 MiB pieces and the
// restored bytes leave in the decoder's own pieces.
void BM_He3StreamDecode(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Bytes input = Sample(kind, static_cast<size_t>(state.range(1)));
    Bytes block = input;
    cryptor::HuffmanEncode(block);
    // The loop below feeds 1 MiB pieces; the last piece takes whatever remains, via std::min.
    constexpr size_t kPiece = size_t{1} << 20;
    for (auto _ : state) {
        uint64_t restored = 0;
        // A new decoder for each iteration, given the block's total size; the callback only counts
        // the restored bytes so that their total can be checked.
        cryptor::He3StreamDecoder decoder(block.size(), [&](const uint8_t* data, size_t size) {
            benchmark::DoNotOptimize(data);
            restored += size;
        });
        for (size_t at = 0; at < block.size(); at += kPiece)
            decoder.Feed(block.data() + at, std::min(kPiece, block.size() - at));
        // Finish comes before the size and checksum checks.
        decoder.Finish();
        if (restored != input.size() || !decoder.ChecksumMatches())
            state.SkipWithError("round trip failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
    SetLabel(state, kind, input);
}

// The bit-at-a-time reference coder from the tests, run only at 1 MiB, so its rate shows how much
// the production coder gains.
void BM_LiteralEncode(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Bytes input = Sample(kind, static_cast<size_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(he3_reference::Encode(input).data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
    SetLabel(state, kind, input);
}

void BM_LiteralDecode(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Bytes input = Sample(kind, static_cast<size_t>(state.range(1)));
    const Bytes block = he3_reference::Encode(input);
    for (auto _ : state) benchmark::DoNotOptimize(he3_reference::Decode(block).buffer.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
    SetLabel(state, kind, input);
}

// ClobberMemory keeps the memcpy from being elided; the size comes from the second argument
// because Args supplies two values, the first of them unused.
void BM_Copy(benchmark::State& state) {
    const Bytes input = RandomBytes(static_cast<size_t>(state.range(1)));
    Bytes out(input.size());
    for (auto _ : state) {
        std::memcpy(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
}

// 1 << 20 = 1048576 bytes.
constexpr int64_t kMiB = 1 << 20;

}  // namespace

// ArgsProduct runs every combination of kind and size: text and random bytes at 1 MiB and 16 MiB
// each, four runs per line.
BENCHMARK(BM_He3Encode)->ArgsProduct({{0, 1}, {kMiB, 16 * kMiB}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_He3Decode)->ArgsProduct({{0, 1}, {kMiB, 16 * kMiB}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_He3StreamDecode)->ArgsProduct({{0, 1}, {16 * kMiB}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralEncode)->ArgsProduct({{0, 1}, {kMiB}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralDecode)->ArgsProduct({{0, 1}, {kMiB}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Args({0, 16 * kMiB})->Unit(benchmark::kMillisecond);
