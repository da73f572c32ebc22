/*
 * Runs HuffmanDecodeFollowing on a thread that the constructor starts, feeding it through Await,
 * which blocks until Publish reports enough final payload bytes or Stop is called. The caller
 * publishes progress, may call WaitFinished and Fraction, and then TakeResult once the decoder has
 * finished. One mutex and one condition variable serve both the decoder's waits and the caller's
 * wait for finished_.
 */
#include "core/following_decoder.h"

#include <algorithm>
#include <utility>

namespace cryptor {

FollowingDecoder::FollowingDecoder(const uint8_t* payload, size_t length)
    : payload_(payload), length_(length), thread_([this] { Run(); }) {}

FollowingDecoder::~FollowingDecoder() {
    // Stop comes first: otherwise a decoder blocked in Await would never wake, and join would
    // hang.
    Stop();
    thread_.join();
}

void FollowingDecoder::Publish(size_t n) {
    ready_.store(n);
    // Only a decoder that waits for no more than this needs waking.
    if (n >= wanted_.load()) {
        // Taking the lock before notifying keeps the wake from landing between the decoder's
        // predicate check and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_all();
    }
}

void FollowingDecoder::Stop() {
    stop_.store(true);
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
}

bool FollowingDecoder::Await(size_t n) {
    reached_.store(n, std::memory_order_relaxed);
    if (ready_.load() >= n) return !stop_.load();
    // With n = 100 and a long payload, the target is 100 + 262144, so the decoder sleeps until a
    // whole batch is final.
    const size_t target = std::min(length_, n + kBatch);
    wanted_.store(target);
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return stop_.load() || ready_.load() >= target; });
    wanted_.store(SIZE_MAX);
    return !stop_.load();
}

void FollowingDecoder::Run() {
    FollowedDecode result;
    std::exception_ptr error;
    try {
        result = HuffmanDecodeFollowing(payload_, length_, [this](size_t n) { return Await(n); });
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = std::move(result);
    error_ = error;
    finished_ = true;
    wake_.notify_all();
}

bool FollowingDecoder::WaitFinished(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return wake_.wait_for(lock, limit, [this] { return finished_; });
}

double FollowingDecoder::Fraction() const {
    if (length_ == 0) return 1.0;
    return static_cast<double>(std::min(reached_.load(std::memory_order_relaxed), length_)) /
           static_cast<double>(length_);
}

FollowedDecode FollowingDecoder::TakeResult() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_) std::rethrow_exception(error_);
    return std::move(result_);
}

}  // namespace cryptor
