#pragma once

// Runs the text and file flows the way the window does (one operation
// context per run, hooks for events and the bar, a Cancel that arrives during
// an event) and keeps each run's outcome for the assertions, under the names
// of the error table's variables: ErrorNumber, ErrorMessage, ErrorDetail.
// Also the writer that fails on purpose, injected into the file flow.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/file_crypto.h"
#include "core/operation_status.h"
#include "core/safe_file_writer.h"
#include "core/text_crypto.h"

namespace cryptor::testing {

// Makes a writer fail like a full or broken disk: writes stop with `error`
// once `failAfterBytes` bytes of a file are written; with `failRename` the
// final rename fails instead.
struct WriteFault {
    uint64_t failAfterBytes = UINT64_MAX;
    int error = ENOSPC;
    bool failRename = false;
};

class FaultyFileWriter : public SafeFileWriter {
public:
    explicit FaultyFileWriter(WriteFault fault) : fault_(fault) {}

    bool Write(const void* data, size_t size) override {
        if (Written() >= fault_.failAfterBytes) return Fail("cannot write " + FinalPath(), fault_.error);
        const auto piece = static_cast<size_t>(std::min<uint64_t>(size, fault_.failAfterBytes - Written()));
        if (!SafeFileWriter::Write(data, piece)) return false;
        if (piece < size) return Fail("cannot write " + FinalPath(), fault_.error);
        return true;
    }

protected:
    int RenameIntoPlace(unsigned flags) override {
        if (fault_.failRename) {
            errno = fault_.error;
            return -1;
        }
        return SafeFileWriter::RenameIntoPlace(flags);
    }

private:
    WriteFault fault_;
};

// What a window hands the operations: its event pump, its bar, its pointer.
struct StatusHooks {
    std::function<void()> processEvents;
    std::function<void(float)> drawProgress;
    std::function<void(bool)> setBusy;
};

class OperationRecorder {
protected:
    // The last run's outcome.
    int16_t ErrorNumber = 0;
    std::string ErrorMessage;
    std::string ErrorDetail;
    uint64_t OutputSize = 0;
    // A hook sets it to -1 to press Cancel; every run starts it at 0.
    int16_t CancelRequested = 0;
    // The percentage the running (or last) operation drew last.
    int16_t LastProgress = 0;

    void SetStatusHooks(StatusHooks hooks) { hooks_ = std::move(hooks); }
    void ClearStatusHooks() { hooks_ = {}; }
    void SetReplaceConfirmation(std::function<bool(const std::string&)> confirm) {
        confirm_ = std::move(confirm);
    }
    void SetWriteFaultForTesting(const WriteFault& fault) { fault_ = fault; }
    void ClearWriteFaultForTesting() { fault_.reset(); }
    void ResetRecorder() {
        ClearStatusHooks();
        ClearWriteFaultForTesting();
        SetReplaceConfirmation(nullptr);
        CancelRequested = 0;
        Record(Outcome{});
    }

    std::string CryptFile(const std::string& source, const std::string& target, const std::string& key,
                          const std::string& pcc) {
        WriterFactory makeWriter;
        if (fault_) {
            const WriteFault fault = *fault_;
            makeWriter = [fault] { return std::make_unique<FaultyFileWriter>(fault); };
        }
        OperationContext& context = Begin();
        const Outcome o = cryptor::CryptFile(source, target, key, pcc, context, makeWriter);
        Record(o);
        return o.output;
    }

    std::string CryptText(const std::string& text, const std::string& key, const std::string& pcc) {
        const Outcome o = cryptor::CryptText(text, key, pcc, Begin());
        Record(o);
        return o.output;
    }

    // A context for one run, wired to the hooks (for suites that call a flow's
    // parts directly); Record() takes the outcome afterwards.
    OperationContext& Begin() {
        CancelRequested = 0;
        LastProgress = 0;
        context_ = std::make_unique<OperationContext>();
        OperationContext* context = context_.get();
        context->processEvents = [this, context] {
            LastProgress = context->lastPercent;
            if (hooks_.processEvents) hooks_.processEvents();
            if (CancelRequested == -1) context->cancel.Request();
        };
        context->progress = [this, context](const Progress& p) {
            LastProgress = context->lastPercent;
            if (hooks_.drawProgress) hooks_.drawProgress(p.percent);
        };
        context->setBusy = [this](bool busy) {
            if (hooks_.setBusy) hooks_.setBusy(busy);
        };
        context->confirmReplace = [this](const std::string& path) { return confirm_ && confirm_(path); };
        return *context;
    }

    void Record(const Outcome& o) {
        ErrorNumber = o.number;
        ErrorMessage = o.message;
        ErrorDetail = o.detail;
        OutputSize = o.outputSize;
        if (context_) LastProgress = context_->lastPercent;
    }

private:
    StatusHooks hooks_;
    std::function<bool(const std::string&)> confirm_;
    std::optional<WriteFault> fault_;
    std::unique_ptr<OperationContext> context_;
};

}  // namespace cryptor::testing
