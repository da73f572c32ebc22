#include "core/file_pipeline.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "core/bounded_queue.h"

namespace cryptor {

namespace {

// Pieces waiting between two stages: enough to ride out a stall of either
// side, few enough to keep memory small (pieces are about 1 MiB).
constexpr size_t kQueueDepth = 4;
// How long the caller's thread waits for a piece before it polls anyway.
constexpr std::chrono::milliseconds kPollWait{20};

// Buffers of pieces that went through every stage, handed back to the first:
// the stream runs on a few buffers instead of allocating (and faulting in, and
// zero-filling) a fresh one for every piece.
class SpareBuffers {
public:
    void Put(std::vector<uint8_t>&& bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.size() < kQueueDepth)
            spare_.push_back(std::move(bytes));
    }

    void Take(std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.empty())
            return;
        bytes = std::move(spare_.back());
        spare_.pop_back();
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> spare_;
};

std::string Describe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        return "not enough memory";
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown failure";
    }
}

PipelineResult RunInline(const PipelineStages& s, std::string& error) {
    try {
        Chunk chunk;
        for (;;) {
            if (!s.produce(chunk)) break;
            s.transform(chunk);
            s.consume(chunk);
            if (s.poll()) return PipelineResult::kCancelled;
        }
    } catch (...) {
        error = Describe(std::current_exception());
        return PipelineResult::kFailed;
    }
    return PipelineResult::kDone;
}

}  // namespace

PipelineResult RunPipeline(const PipelineStages& s, std::string& error) {
    BoundedQueue<Chunk> toTransform(kQueueDepth);
    BoundedQueue<Chunk> toConsume(kQueueDepth);
    SpareBuffers spare;
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto fail = [&](std::exception_ptr e) {
        {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = e;
        }
        toTransform.Abort();
        toConsume.Abort();
    };

    std::thread producer;
    std::thread transformer;
    try {
        producer = std::thread([&] {
            try {
                for (;;) {
                    Chunk chunk;
                    spare.Take(chunk.bytes);
                    if (!s.produce(chunk)) break;
                    if (!toTransform.Push(std::move(chunk))) return;
                }
                toTransform.Close();
            } catch (...) {
                fail(std::current_exception());
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the stages take turns here.
        return RunInline(s, error);
    }
    try {
        transformer = std::thread([&] {
            try {
                Chunk chunk;
                while (toTransform.PopWait(chunk) == BoundedQueue<Chunk>::Pop::kItem) {
                    s.transform(chunk);
                    if (!toConsume.Push(std::move(chunk))) return;
                }
                toConsume.Close();
            } catch (...) {
                fail(std::current_exception());
            }
        });
    } catch (const std::system_error&) {
        // The first stage already runs; it stops at its next piece.
        toTransform.Abort();
        producer.join();
        return RunInline(s, error);
    }

    bool cancelled = false;
    for (;;) {
        Chunk chunk;
        const auto got = toConsume.PopFor(chunk, kPollWait);
        if (got == BoundedQueue<Chunk>::Pop::kEnd || got == BoundedQueue<Chunk>::Pop::kAborted) break;
        if (got == BoundedQueue<Chunk>::Pop::kItem) {
            try {
                s.consume(chunk);
            } catch (...) {
                fail(std::current_exception());
                break;
            }
            spare.Put(std::move(chunk.bytes));
        }
        if (s.poll()) {
            cancelled = true;
            toTransform.Abort();
            toConsume.Abort();
            break;
        }
    }
    producer.join();
    transformer.join();
    if (failure) {
        error = Describe(failure);
        return PipelineResult::kFailed;
    }
    return cancelled ? PipelineResult::kCancelled : PipelineResult::kDone;
}

}  // namespace cryptor
