#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The program's stream cipher: three chained permutation generators of 463,
// 251 and 181 entries with ciphertext feedback, keyed by a key and an optional
// PCC (Private Crypto Code). Every CipherInit of a Cipher replaces its stream.
//
// Key material is byte text (one byte per character, see text_bytes.h): the
// number of bytes is the cycle length of the key schedule.
namespace cryptor {

struct CipherState {
    int16_t P1[463];  // permutation of 0..462
    int16_t P2[251];  // permutation of 0..250
    int16_t P3[181];  // permutation of 0..180
    int16_t i1, j1;
    int16_t i2, j2;
    int16_t i3, j3;
    uint8_t Feedback;  // last ciphertext byte of the stream, 0 after CipherInit
};

struct OperationContext;

// One cipher stream. Each operation keys its own; nothing is shared between
// objects, so streams on different threads never meet.
class Cipher {
public:
    Cipher() = default;
    ~Cipher();
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    // Keys the stream. `key` must hold at least one byte; `pcc` may be empty.
    // Only the first 463 key bytes and the first 23 PCC bytes have any effect.
    // The routine's own copies of the key material are wiped before it returns.
    void CipherInit(std::string_view key, std::string_view pcc);

    // One keystream byte, driven by the current Feedback.
    uint8_t NextKeyByte();
    uint8_t EncryptByte(uint8_t plain);
    uint8_t DecryptByte(uint8_t cipher);

    // Whole-buffer passes, identical in output to EncryptByte/DecryptByte over
    // each byte in order, but fast. With a context they poll it every 5000
    // bytes (at 0, 5000, ...): a cancel stops the pass at once with the bytes
    // after the poll point left unprocessed (the result is then false);
    // otherwise the bar moves through bands::kEncipherPass (encryption) or
    // bands::kDecipherPass (decryption). Without one they run straight through.
    bool EncryptBuffer(uint8_t* data, size_t size, OperationContext* context = nullptr);
    bool DecryptBuffer(uint8_t* data, size_t size, OperationContext* context = nullptr);

    // The state as it stands (all zero before the first CipherInit).
    const CipherState& State() const { return state_; }

private:
    CipherState state_{};
};

// The bytes that pointer movement over the window adds to every random
// prefix. The window keeps one for its whole run; operations read it.
class EntropyPool {
public:
    // Feeds one pointer position (in twips); a position equal to the last one
    // adds nothing. The pool keeps the last 251 bytes.
    void AddMouseEntropy(float x, float y);
    // The pool's current bytes, oldest first.
    const std::string& Bytes() const { return pool_; }

private:
    std::string pool_;
    float lastX_ = 0.0f;
    float lastY_ = 0.0f;
};

// A fresh random prefix of n bytes, 32 <= n <= 255, whose first byte is n.
// Drawn from the system's secure generator and mixed with the entropy pool
// (when there is one) through sixteen keyed passes of a cipher of its own.
std::string MakeRandomPrefix(const EntropyPool* pool = nullptr);

// A key is acceptable when it has at least 5 characters and is not two or
// more whole copies of one block. `utf8key` is the key as typed (UTF-8);
// characters, not bytes, are counted and compared, case-sensitively.
bool KeyAcceptable(std::string_view utf8key);

}  // namespace cryptor
