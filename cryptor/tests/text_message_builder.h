#pragma once

// Builds and opens armoured messages without the production text flow: the
// literal cipher of cipher_reference.h and a plain standard Base64 encoder
// written here. A message built this way stands for one made by another
// program that follows the same format.

#include <cstdint>
#include <string>
#include <vector>

#include "cipher_reference.h"

namespace text_message_builder {

inline const std::string kHead = "--- BEGIN ENCRYPT MESSAGE ---\r\n";
inline const std::string kTail = "\r\n--- END OF MESSAGE ---";

// Standard Base64 (RFC 4648 alphabet and padding), one line.
inline std::string StandardBase64(const std::string& bytes) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t k = 0;
    for (; k + 3 <= bytes.size(); k += 3) {
        const uint32_t v = static_cast<uint8_t>(bytes[k]) << 16 |
                           static_cast<uint8_t>(bytes[k + 1]) << 8 |
                           static_cast<uint8_t>(bytes[k + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out.push_back(kAlphabet[(v >> s) & 63]);
    }
    const size_t rest = bytes.size() - k;
    if (rest > 0) {
        uint32_t v = static_cast<uint8_t>(bytes[k]) << 16;
        if (rest == 2)
            v |= static_cast<uint8_t>(bytes[k + 1]) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

inline std::string StripLineBreaks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n')
            out.push_back(c);
    return out;
}

// Enciphers `plainBlock` (prefix, data, check pair, or anything else) with the
// literal cipher under key and PCC given as byte texts.
inline std::string Encipher(const std::string& keyBytes, const std::string& pccBytes,
                            const std::string& plainBlock) {
    cipher_reference::State st;
    cipher_reference::Init(st, keyBytes, pccBytes);
    std::string out = plainBlock;
    for (char& c : out)
        c = static_cast<char>(cipher_reference::EncryptByte(st, static_cast<uint8_t>(c)));
    return out;
}

inline std::string Decipher(const std::string& keyBytes, const std::string& pccBytes,
                            const std::string& cipherBlock) {
    cipher_reference::State st;
    cipher_reference::Init(st, keyBytes, pccBytes);
    std::string out = cipherBlock;
    for (char& c : out)
        c = static_cast<char>(cipher_reference::DecryptByte(st, static_cast<uint8_t>(c)));
    return out;
}

// A prefix of length n (32..255) with deterministic filler bytes.
inline std::string Prefix(int n, uint8_t seed = 1) {
    std::string p(1, static_cast<char>(n));
    for (int k = 1; k < n; ++k)
        p.push_back(static_cast<char>((k * 37 + seed * 11) & 0xFF));
    return p;
}

// prefix + data + check pair, the block as it is before encipherment.
inline std::string Frame(const std::string& prefix, const std::string& data) {
    const size_t n = prefix.size();
    return prefix + data + prefix[n - 2] + prefix[n - 1];
}

// Wraps an enciphered block: head, empty line, Base64 in lines of 60 with CR LF
// after every full line, tail.
inline std::string Armour(const std::string& cipherBlock) {
    const std::string b64 = StandardBase64(cipherBlock);
    std::string body;
    size_t fullGroups = cipherBlock.size() / 3;
    size_t pos = 0;
    for (size_t g = 0; g < fullGroups; ++g) {
        body += b64.substr(pos, 4);
        pos += 4;
        if ((g + 1) % 15 == 0)
            body += "\r\n";
    }
    body += b64.substr(pos);
    return kHead + "\r\n" + body + kTail;
}

}  // namespace text_message_builder
