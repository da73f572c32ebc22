// The random prefix that heads every plaintext, and the entropy pool that
// mouse movement feeds into it.
#include <sys/random.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "core/cipher.h"
#include "core/secure_wipe.h"

namespace cryptor {

namespace {

constexpr size_t kPoolLimit = 251;

// Secure random bytes from the operating system, in one batch per prefix.
class SecureBytes {
public:
    explicit SecureBytes(size_t count) : buf_(count, '\0') { Fill(); }
    ~SecureBytes() { SecureWipe(buf_); }
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;

    uint8_t Next() {
        if (pos_ == buf_.size()) {
            Fill();
            pos_ = 0;
        }
        return static_cast<uint8_t>(buf_[pos_++]);
    }

private:
    void Fill() {
        size_t got = 0;
        while (got < buf_.size()) {
            const ssize_t r = getrandom(buf_.data() + got, buf_.size() - got, 0);
            if (r > 0) {
                got += static_cast<size_t>(r);
            } else if (r < 0 && errno != EINTR) {
                break;
            }
        }
        // A kernel without getrandom: the library's device is also backed by
        // the system's secure source.
        if (got < buf_.size()) {
            std::random_device dev;
            for (size_t k = got; k < buf_.size(); ++k)
                buf_[k] = static_cast<char>(dev() & 0xFF);
        }
    }

    std::string buf_;
    size_t pos_ = 0;
};

}  // namespace

std::string MakeRandomPrefix(const EntropyPool* entropy) {
    static const std::string kNoPool;
    const std::string& pool = entropy ? entropy->Bytes() : kNoPool;
    // Enough for the length, the block and the sixteen pass keys, with room
    // for the length's rejection draws.
    SecureBytes rnd(1024);

    // Uniform in 32..255: reject draws of 224..255 rather than folding them.
    unsigned draw;
    do {
        draw = rnd.Next();
    } while (draw >= 224);
    unsigned n = 32 + draw;
    for (const char b : pool)
        n ^= static_cast<uint8_t>(b);
    if (n < 32)
        n += 224;

    std::string block(n - 1, '\0');
    for (char& b : block)
        b = static_cast<char>(rnd.Next());

    // Sixteen passes keyed from fresh random bytes mixed with the pool; the
    // pool position runs on across passes.
    size_t k = 0;
    std::string passKey(16, '\0');
    Cipher cipher;
    for (int t = 1; t <= 16; ++t) {
        for (char& kb : passKey) {
            uint8_t v = rnd.Next();
            if (!pool.empty()) {
                v ^= static_cast<uint8_t>(pool[k]);
                k = (k + 1) % pool.size();
            }
            kb = static_cast<char>(v);
        }
        cipher.CipherInit(passKey, {});
        const bool decrypt = t % 3 == 0;
        for (char& b : block) {
            const uint8_t v = static_cast<uint8_t>(b);
            b = static_cast<char>(decrypt ? cipher.DecryptByte(v) : cipher.EncryptByte(v));
        }
    }
    SecureWipe(passKey);

    std::string prefix;
    prefix.reserve(n);
    prefix.push_back(static_cast<char>(n));
    prefix += block;
    SecureWipe(block);
    return prefix;
}

void EntropyPool::AddMouseEntropy(float x, float y) {
    if (x == lastX_ && y == lastY_)
        return;
    lastX_ = x;
    lastY_ = y;
    // Positions are whole twips in practice; anything that does not round to
    // a 32-bit integer carries no usable entropy and is left out.
    const float rx = std::nearbyint(x);  // ties to even in the default mode
    const float ry = std::nearbyint(y);
    constexpr float kLimit = 2147483648.0f;
    if (!(rx >= -kLimit && rx < kLimit && ry >= -kLimit && ry < kLimit))
        return;
    const auto ix = static_cast<int32_t>(rx);
    const auto iy = static_cast<int32_t>(ry);
    pool_.push_back(static_cast<char>((ix ^ iy) & 0xFF));
    if (pool_.size() > kPoolLimit)
        pool_.erase(0, 1);
}

}  // namespace cryptor
