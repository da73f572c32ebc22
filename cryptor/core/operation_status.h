#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The outcome, cancel flag and progress of the current text or file operation.
// One set for the whole program: the flows and codecs write it, the window and
// the command line read it. Everything runs on one thread.
namespace cryptor {

extern int16_t ErrorNumber;       // 0 when the last operation succeeded
extern std::string ErrorMessage;  // set from ErrorNumber by ErrorText(); UTF-8
extern std::string ErrorDetail;   // description behind errors 12 and 22; UTF-8
extern int16_t CancelRequested;   // -1 once a Cancel button was pressed
extern int16_t LastProgress;      // percentage last handed to DrawProgress by a poll point

// Sets ErrorMessage from ErrorNumber by the error table; unknown numbers leave it as it was.
void ErrorText();

// What a window supplies. Without hooks both calls do nothing, so the core
// runs at full speed from the command line and in tests.
struct StatusHooks {
    // Lets the window handle pending events (Cancel clicks, mouse moves).
    std::function<void()> processEvents;
    // Draws or clears the progress bar (0 clears; above 100 is full).
    std::function<void(float)> drawProgress;
    // Shows (true) or restores (false) the busy mouse pointer for the whole
    // application while a text operation runs.
    std::function<void(bool)> setBusy;
};
void SetStatusHooks(StatusHooks hooks);
void ClearStatusHooks();

// Calls the window's progress routine, if any.
void DrawProgress(float percent);

// Calls the window's busy-pointer routine, if any.
void ShowBusyPointer(bool busy);

// Shows the busy pointer for as long as it lives, so that every way out of a
// flow restores the normal one.
class BusyPointer {
public:
    BusyPointer() { ShowBusyPointer(true); }
    ~BusyPointer() { ShowBusyPointer(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// One poll point of a long loop: lets pending events run, then reports true
// when the user asked to cancel; otherwise rounds `percent` to the nearest
// integer (ties to even) and redraws when it differs from LastProgress.
bool PollProgress(double percent);

}  // namespace cryptor
