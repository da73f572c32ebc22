#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The file flows as three stages with bounded queues between them: the first
// (reading, and coding when encrypting) and the second (the cipher pass) on
// threads of their own, the last (decoding when decrypting, and writing) on
// the caller's thread, which also runs the poll points. When no thread can be
// started the stages take turns on the caller's thread instead, with the same
// result.
namespace cryptor {

// One piece of the stream between stages.
struct Chunk {
    std::vector<uint8_t> bytes;
    uint64_t sourceDone = 0;  // bytes of the source behind everything up to this piece
};

struct PipelineStages {
    // Fills the next piece; false when there is none left. The piece may come
    // with the bytes of an earlier one, as the last stage left them (buffers
    // are handed round): produce replaces them.
    std::function<bool(Chunk&)> produce;
    // Works on a piece in place (the cipher pass).
    std::function<void(Chunk&)> transform;
    // Takes a finished piece (on the caller's thread).
    std::function<void(Chunk&)> consume;
    // A poll point on the caller's thread; true asks to stop (cancel).
    std::function<bool()> poll;
};

enum class PipelineResult { kDone, kCancelled, kFailed };

// Runs the stages to the end, a cancel, or the first exception any stage
// throws (its what() goes to `error`). Every piece passes every stage in order.
PipelineResult RunPipeline(const PipelineStages& stages, std::string& error);

}  // namespace cryptor
