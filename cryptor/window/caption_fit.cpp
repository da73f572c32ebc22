#include "window/caption_fit.h"

#include <QFontMetrics>
#include <QLabel>

namespace cryptor {

void FitCaption(QLabel* label) {
    QFont font = label->font();
    int pixels = font.pixelSize();
    if (pixels <= 0) return;  // sized in points: nothing to measure against
    while (pixels > 8 && QFontMetrics(font).horizontalAdvance(label->text()) > label->contentsRect().width()) {
        font.setPixelSize(--pixels);
    }
    label->setFont(font);
}

}  // namespace cryptor
