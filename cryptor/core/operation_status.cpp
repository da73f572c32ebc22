/*
 * Maps error numbers to the texts the flows show and carries the outcome and context helpers.
 * Outcome::Set fills the message from ErrorText, and Explanation picks what a user reads beside
 * it. OperationContext::Poll runs pending events, checks the cancel token and redraws the bar
 * through Draw only when the rounded percentage changes. ShowBusy passes through to the busy hook
 * when one is set.
 */
#include "core/operation_status.h"

#include <cmath>
#include <utility>

namespace cryptor {

// `known` is set true first and cleared only in the default branch, so number 0 gives an empty
// text yet counts as known, unlike an unlisted number such as 7.
std::string ErrorText(int16_t number, const std::string& detail, bool* known) {
    if (known) *known = true;
    switch (number) {
        case 0: return {};
        case 1: return "Cannot continue without text (Error 1)";
        case 2: return "Cannot continue without key (Error 2)";
        case 3: return "Key too small/is repeating (Error 3)";
        case 4: return "Source file not found (Error 4)";
        case 5: return "Compression checksum error (Error 5)";
        case 6: return "Cannot process empty file (Error 6)";
        case 10: return "Crypto version unknown/contains errors (Error 10)";
        case 11: return "Encoding has been aborted by user";
        case 12: return "File error: " + detail + " (Error 12)";
        case 20: return "Crypto file version unknown/contains errors (Error 20)";
        case 21: return "Decoding has been aborted by user";
        case 22: return "File error: " + detail + " (Error 22)";
        case 23: return "Failed decoding the file (Error 23)";
        case 30: return "Crypto header or footer format incomplete/contains errors (Error 30)";
        case 33: return "Failed decoding the text (Error 33)";
        default:
            if (known) *known = false;
            return {};
    }
}

void Outcome::Set(int16_t errorNumber, std::string errorDetail) {
    number = errorNumber;
    detail = std::move(errorDetail);
    // The message is built from the stored detail after the move, so errors 12 and 22 embed it.
    message = ErrorText(number, detail);
}

std::string Outcome::Explanation() const {
    if (WrongKey()) return kWrongKeyDetail;
    if (number == 3) return kKeyRuleDetail;
    // 12 and 22 carry their detail inside the message already.
    if (number == 12 || number == 22) return {};
    return detail;
}

bool OperationContext::Poll(double percent, uint64_t bytesDone, uint64_t bytesTotal) {
    if (processEvents) processEvents();
    // The cancel flag is read after events have run, so a Cancel click handled by processEvents is
    // seen at this same poll.
    if (cancel.Requested()) return true;
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    const auto p = static_cast<int16_t>(std::nearbyint(percent));
    // Example: 49.5 and 50.5 both round to 50, so with lastPercent at 50 neither draws anything.
    if (p != lastPercent) {
        lastPercent = p;
        Draw(p, bytesDone, bytesTotal);
    }
    return false;
}

void OperationContext::Draw(float percent, uint64_t bytesDone, uint64_t bytesTotal) {
    if (progress) progress(Progress{percent, bytesDone, bytesTotal});
}

void OperationContext::ShowBusy(bool busy) {
    if (setBusy) setBusy(busy);
}

}  // namespace cryptor
