#pragma once

class QLabel;

namespace cryptor {

// The designed label widths were made for a narrow 8-point face. When the
// system's face is wider, the label's font shrinks a pixel at a time (to no
// less than 8 pixels) until its caption fits, instead of being cut off.
void FitCaption(QLabel* label);

}  // namespace cryptor
