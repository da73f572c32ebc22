/*
 * Draws and erases the one-line progress bar on a terminal stream. Show builds each line through
 * Line and Size, and redraws only when the whole percent changes. Clear erases the line and
 * forgets the last percent, so the next report draws again.
 */
#include "cli/terminal_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace cryptor {

namespace {

constexpr int kBarWidth = 30;

std::string Size(uint64_t bytes) {
    char text[32];
    if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
        return text;
    }
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    while (value >= 999.95 && unit < 5) {
        value /= 1000.0;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

}  // namespace

std::string TerminalProgress::Line(const Progress& progress) {
    const double percent = std::clamp(static_cast<double>(progress.percent), 0.0, 100.0);
    // At 45 % this gives 13.5, truncated to 13 "#" followed by 17 ".".
    const int filled = static_cast<int>(percent * kBarWidth / 100.0);
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] ";
    char number[16];
    std::snprintf(number, sizeof number, "%3d %%", static_cast<int>(percent));
    line += number;
    if (progress.bytesTotal > 0)
        line += "  " + Size(progress.bytesDone) + " of " + Size(progress.bytesTotal);
    return line;
}

void TerminalProgress::Show(const Progress& progress) {
    if (!enabled_)
        return;
    // A report of 0 or less marks the end and erases the bar.
    if (progress.percent <= 0) {
        Clear();
        return;
    }
    const int percent = static_cast<int>(std::min(progress.percent, 100.0f));
    // Many reports within one whole percent cause no output after the first.
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    // "\033[K" erases what a longer earlier line left behind.
    std::fprintf(out_, "\r%s\033[K", Line(progress).c_str());
    std::fflush(out_);
    shown_ = true;
}

void TerminalProgress::Clear() {
    if (!enabled_ || !shown_)
        return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    shown_ = false;
    // After this, the next Show draws even if its percent equals the last one drawn.
    lastPercent_ = -1;
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace cryptor
