#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

// A queue between two pipeline stages on different threads. A full queue
// makes its producer wait, so the data in flight stay bounded whatever the
// size of the input. Close() marks the normal end; Abort() wakes everybody
// and makes every later call fail, for cancels and failures.
namespace cryptor {

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}

    // False when the queue was aborted (the item is dropped).
    bool Push(T item) {
        std::unique_lock<std::mutex> lock(mutex_);
        notFull_.wait(lock, [&] { return aborted_ || items_.size() < capacity_; });
        if (aborted_) return false;
        items_.push_back(std::move(item));
        notEmpty_.notify_one();
        return true;
    }

    enum class Pop { kItem, kEnd, kAborted, kTimeout };

    // Waits up to `limit` for an item.
    Pop PopFor(T& item, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!notEmpty_.wait_for(lock, limit, [&] { return aborted_ || closed_ || !items_.empty(); }))
            return Pop::kTimeout;
        return TakeLocked(item);
    }

    Pop PopWait(T& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        notEmpty_.wait(lock, [&] { return aborted_ || closed_ || !items_.empty(); });
        return TakeLocked(item);
    }

    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        notEmpty_.notify_all();
    }

    void Abort() {
        std::lock_guard<std::mutex> lock(mutex_);
        aborted_ = true;
        items_.clear();
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

private:
    Pop TakeLocked(T& item) {
        if (aborted_) return Pop::kAborted;
        if (items_.empty()) return Pop::kEnd;
        item = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return Pop::kItem;
    }

    const size_t capacity_;
    std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<T> items_;
    bool closed_ = false;
    bool aborted_ = false;
};

}  // namespace cryptor
