#pragma once

// Shared helpers of the file-flow suites: a real temporary folder per test and
// a clean operation status around every test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/cipher.h"
#include "core/file_crypto.h"
#include "core/operation_status.h"
#include "core/safe_file_writer.h"
#include "core/text_bytes.h"
#include "operation_recorder.h"

namespace cryptor::testing {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Deterministic bytes that compress a little, like ordinary files: text-like
// runs mixed with noise.
inline std::string MixedBytes(size_t size, uint32_t seed = 1) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = (i / 4096) % 3 == 0 ? static_cast<char>(x) : "etaoin shrdlu\n"[x % 14];
    }
    return out;
}

inline constexpr const char* kKey = "correct horse 7";
inline constexpr const char* kPcc = "pcc-1";

// An encrypted file built by hand, field by field, so that tests can write the
// damaged and hostile files the encoder never makes. `prefix` must start with
// its own length byte; the check pair is appended as given.
inline std::string CraftEncryptedFile(const std::string& prefix, const std::string& extension,
                                      const std::string& payload, const std::string& checkPair,
                                      const std::string& key = kKey, const std::string& pcc = kPcc) {
    std::string plain = prefix + extension + payload + checkPair;
    Cipher cipher;
    cipher.CipherInit(ToByteText(key), ToByteText(pcc));
    std::string out(FileVersion);
    for (char c : plain) out.push_back(static_cast<char>(cipher.EncryptByte(static_cast<uint8_t>(c))));
    return out;
}

// A well-formed prefix of n bytes whose check pair is CheckPairOf(prefix).
inline std::string MakePrefix(size_t n) {
    std::string p(n, '\0');
    p[0] = static_cast<char>(n);
    for (size_t i = 1; i < n; ++i) p[i] = static_cast<char>(i * 37 + 11);
    return p;
}
inline std::string CheckPairOf(const std::string& prefix) { return prefix.substr(prefix.size() - 2); }

// The fields of an encrypted file, deciphered.
struct FileLayout {
    std::string head;       // the unenciphered FileVersion bytes
    std::string prefix;     // n bytes, first byte n
    std::string extension;  // stored bytes, without the 0
    std::string payload;    // the compressed block
    std::string checkPair;  // the last two bytes
};
inline FileLayout DecipherLayout(const std::string& file, const std::string& key = kKey,
                                 const std::string& pcc = kPcc) {
    FileLayout l;
    const size_t v = FileVersion.size();
    l.head = file.substr(0, v);
    Cipher cipher;
    cipher.CipherInit(ToByteText(key), ToByteText(pcc));
    std::string plain;
    for (size_t i = v; i < file.size(); ++i)
        plain.push_back(static_cast<char>(cipher.DecryptByte(static_cast<uint8_t>(file[i]))));
    const size_t n = static_cast<uint8_t>(plain[0]);
    l.prefix = plain.substr(0, n);
    const size_t zero = plain.find('\0', n);
    l.extension = plain.substr(n, zero - n);
    l.payload = plain.substr(zero + 1, plain.size() - zero - 3);
    l.checkPair = plain.substr(plain.size() - 2);
    return l;
}

class FileFlowTest : public ::testing::Test, public OperationRecorder {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/cryptor-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ResetRecorder();
    }
    void TearDown() override {
        ResetRecorder();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Names in the folder (hidden temporaries included), to prove nothing extra was left behind.
    std::set<std::string> Names(const std::string& folder = {}) const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? dir_ : folder))
            names.insert(e.path().filename().string());
        return names;
    }

    std::string dir_;
};

}  // namespace cryptor::testing
