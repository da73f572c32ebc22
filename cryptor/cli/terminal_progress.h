#pragma once

#include <cstdint>
#include <cstdio>

#include "core/operation_status.h"

namespace cryptor {

// A one-line progress bar for a terminal: "[#########.........]  45 %  12.3 MB of 27.1 MB",
// redrawn in place with a carriage return and erased when the operation
// reports 0 (its end) or the object goes. Draws nothing when disabled, so
// that redirected output and --quiet stay silent.
class TerminalProgress {
public:
    TerminalProgress(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}
    ~TerminalProgress() { Clear(); }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void Show(const Progress& progress);
    void Clear();

    // The line drawn for `progress`, without the carriage return.
    static std::string Line(const Progress& progress);

private:
    std::FILE* out_;
    bool enabled_;
    bool shown_ = false;
    int lastPercent_ = -1;
};

// True when standard error is a terminal (where a progress bar belongs).
bool StandardErrorIsTerminal();

}  // namespace cryptor
