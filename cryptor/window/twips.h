#pragma once

#include <QRect>

namespace cryptor {

// The window's layout is given in twips (1440 to the inch); at 96 dots per
// inch one pixel is 15 twips.
inline constexpr int kTwipsPerPixel = 15;

inline QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel);
}

}  // namespace cryptor
