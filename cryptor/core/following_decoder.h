#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "core/huffman.h"

namespace cryptor {

// Decodes a compressed payload on a second thread while the decipher pass is
// still uncovering it, so that decoding costs no time of its own. The cipher
// pass publishes how many leading bytes are final; the decoder reads only
// those. The decoder touches none of the shared status: progress, cancel and
// errors stay with the caller's thread. Destroying the object stops the
// decoder and waits for it, so the payload only has to outlive this object.
class FollowingDecoder {
public:
    FollowingDecoder(const uint8_t* payload, size_t length);
    ~FollowingDecoder();
    FollowingDecoder(const FollowingDecoder&) = delete;
    FollowingDecoder& operator=(const FollowingDecoder&) = delete;

    // The first n bytes of the payload are final.
    void Publish(size_t n);
    // Ends the decoder early; it gives up at its next wait.
    void Stop();
    // Waits up to `limit` for the decoder to finish; true once it has.
    bool WaitFinished(std::chrono::milliseconds limit);
    // How far the decoder has read, 0..1.
    double Fraction() const;
    // Once finished: the result, or rethrows what the decoder threw.
    FollowedDecode TakeResult();

private:
    bool Await(size_t n);
    void Run();

    // The decoder waits for this many bytes beyond what it needs next, so that
    // it wakes a few hundred times per file rather than once per poll point.
    static constexpr size_t kBatch = size_t{256} << 10;

    const uint8_t* payload_;
    size_t length_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<size_t> ready_{0};
    std::atomic<size_t> wanted_{SIZE_MAX};  // what a waiting decoder needs, else SIZE_MAX
    std::atomic<size_t> reached_{0};
    std::atomic<bool> stop_{false};
    bool finished_ = false;  // under mutex_
    FollowedDecode result_;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace cryptor
