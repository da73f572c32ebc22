#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// What one text or file operation is given (the operation context: progress
// sink, cancel token, replace confirmation) and what it gives back (the
// outcome: error number and detail, what was written, its size). Nothing here
// is shared between operations: each caller owns its context.
namespace cryptor {

class EntropyPool;

// The message of the error table for `number`; `detail` fills errors 12 and
// 22. Numbers outside the table give nothing (std::nullopt-like: `known` false).
std::string ErrorText(int16_t number, const std::string& detail, bool* known = nullptr);

// The detailed text for a wrong key or PCC (the check pair did not match).
inline constexpr const char* kWrongKeyDetail =
    "The key or the PCC is not the one this was encrypted with, or the data was changed.";
// The rule a key has to follow (error 3).
inline constexpr const char* kKeyRuleDetail =
    "A key needs at least five characters and must not be one block of characters repeated.";

// How an operation ended.
struct Outcome {
    int16_t number = 0;   // the error number, 0 for success
    std::string detail;   // the run-time failure behind errors 12, 22 (and 33 at times); UTF-8
    std::string message;  // the error table's text for `number`, empty on success
    std::string output;   // file flow: the file written; on failure the source path
    uint64_t outputSize = 0;  // bytes written to `output` (file flow, success only)
    bool cancelTooLate = false;  // a cancel came after the output was already in place

    bool ok() const { return number == 0; }
    // Sets number and detail and fills `message` from the table.
    void Set(int16_t errorNumber, std::string errorDetail = {});
    // True when the check pair said no: a wrong key or PCC, or changed data.
    bool WrongKey() const { return number == 23 || (number == 33 && detail.empty()); }
    // What a user should read beside `message`: the wrong-key and key-rule
    // explanations, otherwise the detail when `message` does not already hold it.
    std::string Explanation() const;
    // A cancel by the user (11, 21): information, not an error.
    bool Cancelled() const { return number == 11 || number == 21; }
};

// A Cancel button, Ctrl-C or a closing window asks through this; the running
// operation sees it at its next poll point. Safe to use from any thread and
// from a signal handler (lock-free flag).
class CancelToken {
public:
    void Request() { requested_.store(true, std::memory_order_relaxed); }
    void Reset() { requested_.store(false, std::memory_order_relaxed); }
    bool Requested() const { return requested_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
};

// One report of the progress sink: the bar's percentage (0 clears the bar,
// above 100 draws it full) and, where the operation counts them, the bytes of
// its input done so far out of the total.
struct Progress {
    float percent = 0;
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
};

// A stretch of the bar that one pass of work fills, from `from` to `to`.
struct ProgressBand {
    double from;
    double to;
    double At(double fraction) const { return from + (to - from) * fraction; }
};

namespace bands {
// The codecs and the cipher passes on whole buffers (the text flow).
inline constexpr ProgressBand kHe3Counting{0, 3};
inline constexpr ProgressBand kHe3Checksum{3, 6};
inline constexpr ProgressBand kHe3Coding{6, 50};
inline constexpr ProgressBand kEncipherPass{56, 100};
inline constexpr ProgressBand kDecipherPass{0, 50};
inline constexpr ProgressBand kHe3Decoding{45, 95};
inline constexpr ProgressBand kHe3DecodedChecksum{50, 100};
// The streamed file flow: encryption reads its source twice (count, then
// code), decryption once; the bands follow the share of the time each takes.
inline constexpr ProgressBand kFileCounting{0, 8};
inline constexpr ProgressBand kFileEncrypting{8, 100};
inline constexpr ProgressBand kFileDecrypting{0, 100};
}  // namespace bands

// Everything an operation needs from whoever runs it. Without hooks the
// operation runs at full speed and reports nothing (command line, tests).
// The hooks are called on the thread that started the operation only.
struct OperationContext {
    // Lets the window handle pending events (Cancel clicks, mouse moves).
    std::function<void()> processEvents;
    // Draws or clears the progress bar.
    std::function<void(const Progress&)> progress;
    // Shows (true) or restores (false) the busy pointer.
    std::function<void(bool)> setBusy;
    // Asked before an existing file other than the source is replaced by an
    // output; gets the output path, answers true to replace it. Without it
    // such files are never replaced: the operation fails and changes nothing.
    std::function<bool(const std::string& path)> confirmReplace;
    // The pointer movement the window gathered, mixed into random prefixes.
    const EntropyPool* entropy = nullptr;
    // Set by the Cancel button; each flow resets it when it starts.
    CancelToken cancel;
    // The percentage last drawn by a poll point; the loops redraw only on a change.
    int16_t lastPercent = 0;

    // One poll point: lets pending events run, then reports true when a cancel
    // was asked for; otherwise rounds `percent` to the nearest integer (ties to
    // even) and reports it when it differs from lastPercent.
    bool Poll(double percent, uint64_t bytesDone = 0, uint64_t bytesTotal = 0);
    // Reports `percent` as it stands (0 clears the bar).
    void Draw(float percent, uint64_t bytesDone = 0, uint64_t bytesTotal = 0);
    void ShowBusy(bool busy);
    bool Cancelled() const { return cancel.Requested(); }
};

// Shows the busy pointer for as long as it lives, so that every way out of a
// flow restores the normal one.
class BusyPointer {
public:
    explicit BusyPointer(OperationContext& context) : context_(context) { context_.ShowBusy(true); }
    ~BusyPointer() { context_.ShowBusy(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    OperationContext& context_;
};

}  // namespace cryptor
