#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The program's stream cipher: three chained permutation generators of 463,
// 251 and 181 entries with ciphertext feedback, keyed by a key and an optional
// PCC (Private Crypto Code). There is one cipher stream for the whole program;
// every CipherInit replaces it. Everything runs on one thread.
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

// The one stream's state (all zero before the first CipherInit). Read-only view
// for tests and diagnostics; only the routines below change it.
const CipherState& CurrentCipherState();

// Keys the stream. `key` must hold at least one byte; `pcc` may be empty. Only
// the first 463 key bytes and the first 23 PCC bytes have any effect. The
// routine's own copies of the key material are wiped before it returns.
void CipherInit(std::string_view key, std::string_view pcc);

// One keystream byte, driven by the current Feedback.
uint8_t NextKeyByte();
uint8_t EncryptByte(uint8_t plain);
uint8_t DecryptByte(uint8_t cipher);

// Whole-buffer passes, identical in output to EncryptByte/DecryptByte over each
// byte in order, but fast. They poll the window every 5000 bytes (at 0, 5000,
// ...): a cancel stops the pass at once with the bytes after the poll point
// left unprocessed; otherwise the progress bar moves through 56..100
// (encryption) or 0..50 (decryption). They reset neither CancelRequested nor
// LastProgress, and do not clear the bar.
void EncryptBuffer(uint8_t* data, size_t size);
void DecryptBuffer(uint8_t* data, size_t size);
// The same decryption pass, telling `deciphered` after every stretch between
// poll points how many leading bytes are final, so that another thread may
// read them while the pass goes on (the count is published before the poll).
void DecryptBuffer(uint8_t* data, size_t size, const std::function<void(size_t)>& deciphered);

// A fresh random prefix of n bytes, 32 <= n <= 255, whose first byte is n.
// Drawn from the system's secure generator and mixed with the entropy pool
// through sixteen keyed cipher passes; leaves the cipher keyed with the last
// pass's throw-away key, so the caller's CipherInit must follow it.
std::string MakeRandomPrefix();

// Feeds one pointer position (in twips) into the entropy pool; a position
// equal to the last one adds nothing. The pool keeps the last 251 bytes.
void AddMouseEntropy(float x, float y);
// The pool's current bytes, oldest first.
const std::string& EntropyPool();

// A key is acceptable when it has at least 5 characters and is not two or
// more whole copies of one block. `utf8key` is the key as typed (UTF-8);
// characters, not bytes, are counted and compared, case-sensitively.
bool KeyAcceptable(std::string_view utf8key);

}  // namespace cryptor
