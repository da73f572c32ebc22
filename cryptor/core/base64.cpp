#include "core/base64.h"

#include <array>
#include <cstddef>

namespace cryptor {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decode table: 0..63 for the alphabet, 64 for "=", kSkip for everything else.
constexpr uint8_t kPad = 64;
constexpr uint8_t kSkip = 0xFF;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
    std::array<uint8_t, 256> table{};
    for (auto& entry : table) entry = kSkip;
    for (uint8_t v = 0; v < 64; ++v) table[static_cast<uint8_t>(kAlphabet[v])] = v;
    table['='] = kPad;
    return table;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

// Two output characters per 12 input bits: halves the lookups of the encoder.
struct PairTable {
    std::array<char, 2 * 4096> chars{};
    constexpr PairTable() {
        for (int v = 0; v < 4096; ++v) {
            chars[2 * v] = kAlphabet[v >> 6];
            chars[2 * v + 1] = kAlphabet[v & 63];
        }
    }
};
constexpr PairTable kPairs;

inline void EncodeGroup(const uint8_t* in, char* out) {
    const uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
    const char* hi = &kPairs.chars[2 * (v >> 12)];
    const char* lo = &kPairs.chars[2 * (v & 0xFFF)];
    out[0] = hi[0];
    out[1] = hi[1];
    out[2] = lo[0];
    out[3] = lo[1];
}

// Writes the three bytes of one group of four values (each 0..64) at out[i] and
// returns the new i. "=" (64) takes part in the bit formulas like any value and
// then removes the group's last byte, and its second-last when it stands third too.
inline size_t DecodeGroup(const uint8_t s[4], uint8_t* out, size_t i) {
    out[i] = static_cast<uint8_t>(((s[0] & 63) << 2) | ((s[1] >> 4) & 3));
    out[i + 1] = static_cast<uint8_t>(((s[1] & 15) << 4) | ((s[2] >> 2) & 15));
    out[i + 2] = static_cast<uint8_t>(((s[2] & 3) << 6) | s[3]);
    i += 3;
    if (s[3] == kPad) out[--i] = 0;
    if (s[2] == kPad) out[--i] = 0;
    return i;
}

}  // namespace

std::string Base64Encode(std::string_view bytes, int16_t lineLength) {
    const int width = lineLength < 10 ? 10 : lineLength;
    // A line ends once the column reaches the width, so it holds ceil(width / 4) groups.
    const size_t groupsPerLine = static_cast<size_t>((width + 3) / 4);
    const size_t groups = bytes.size() / 3;
    const size_t rest = bytes.size() % 3;
    const size_t lineBreaks = groups / groupsPerLine;
    std::string out(4 * groups + 2 * lineBreaks + (rest ? 4 : 0), '\0');

    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    char* o = out.data();
    size_t g = 0;
    for (size_t line = 0; line < lineBreaks; ++line) {
        for (size_t end = g + groupsPerLine; g < end; ++g, o += 4) EncodeGroup(in + 3 * g, o);
        *o++ = '\r';
        *o++ = '\n';
    }
    for (; g < groups; ++g, o += 4) EncodeGroup(in + 3 * g, o);

    if (rest) {
        const uint8_t tail[3] = {in[3 * groups], rest == 2 ? in[3 * groups + 1] : uint8_t{0}, 0};
        EncodeGroup(tail, o);
        o[3] = '=';
        if (rest == 1) o[2] = '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    const size_t length = text.size();
    if (length < 4) return {};
    std::string result((length / 4) * 3, '\0');
    auto* out = reinterpret_cast<uint8_t*>(result.data());
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());

    size_t i = 0;  // output position
    size_t p = 0;  // input position
    uint8_t group[4];
    size_t filled = 0;
    while (p < length) {
        // Fast path: a whole group of four plain alphabet characters at a group
        // start, the usual case inside a line.
        if (filled == 0) {
            while (p + 4 <= length) {
                const uint8_t a = kDecode[in[p]], b = kDecode[in[p + 1]], c = kDecode[in[p + 2]],
                              d = kDecode[in[p + 3]];
                if ((a | b | c | d) & 0xC0) break;  // "=", or a character to skip
                const uint32_t v = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
                out[i] = static_cast<uint8_t>(v >> 16);
                out[i + 1] = static_cast<uint8_t>(v >> 8);
                out[i + 2] = static_cast<uint8_t>(v);
                i += 3;
                p += 4;
            }
            if (p >= length) break;
        }
        // Slow path, one character at a time, until the group is complete again.
        const uint8_t v = kDecode[in[p++]];
        if (v == kSkip) continue;
        group[filled++] = v;
        if (filled == 4) {
            i = DecodeGroup(group, out, i);
            filled = 0;
        }
    }
    result.resize(i);
    return result;
}

}  // namespace cryptor
