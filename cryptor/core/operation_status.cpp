#include "core/operation_status.h"

#include <cmath>
#include <utility>

namespace cryptor {

int16_t ErrorNumber = 0;
std::string ErrorMessage;
std::string ErrorDetail;
int16_t CancelRequested = 0;
int16_t LastProgress = 0;

namespace {
StatusHooks g_hooks;
}

void ErrorText() {
    switch (ErrorNumber) {
        case 0:
            ErrorMessage.clear();
            break;
        case 1:
            ErrorMessage = "Cannot continue without text (Error 1)";
            break;
        case 2:
            ErrorMessage = "Cannot continue without key (Error 2)";
            break;
        case 3:
            ErrorMessage = "Key too small/is repeating (Error 3)";
            break;
        case 4:
            ErrorMessage = "Source file not found (Error 4)";
            break;
        case 5:
            ErrorMessage = "Compression checksum error (Error 5)";
            break;
        case 6:
            ErrorMessage = "Cannot process empty file (Error 6)";
            break;
        case 10:
            ErrorMessage = "Crypto version unknown/contains errors (Error 10)";
            break;
        case 11:
            ErrorMessage = "Encoding has been aborted by user";
            break;
        case 12:
            ErrorMessage = "File error: " + ErrorDetail + " (Error 12)";
            break;
        case 20:
            ErrorMessage = "Crypto file version unknown/contains errors (Error 20)";
            break;
        case 21:
            ErrorMessage = "Decoding has been aborted by user";
            break;
        case 22:
            ErrorMessage = "File error: " + ErrorDetail + " (Error 22)";
            break;
        case 23:
            ErrorMessage = "Failed decoding the file (Error 23)";
            break;
        case 30:
            ErrorMessage = "Crypto header or footer format incomplete/contains errors (Error 30)";
            break;
        case 33:
            ErrorMessage = "Failed decoding the text (Error 33)";
            break;
        default:
            break;
    }
}

void SetStatusHooks(StatusHooks hooks) {
    g_hooks = std::move(hooks);
}
void ClearStatusHooks() {
    g_hooks = StatusHooks{};
}

void DrawProgress(float percent) {
    if (g_hooks.drawProgress)
        g_hooks.drawProgress(percent);
}

void ShowBusyPointer(bool busy) {
    if (g_hooks.setBusy)
        g_hooks.setBusy(busy);
}

bool PollProgress(double percent) {
    if (g_hooks.processEvents)
        g_hooks.processEvents();
    if (CancelRequested == -1)
        return true;
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    const auto p = static_cast<int16_t>(std::nearbyint(percent));
    if (p != LastProgress) {
        LastProgress = p;
        DrawProgress(p);
    }
    return false;
}

}  // namespace cryptor
