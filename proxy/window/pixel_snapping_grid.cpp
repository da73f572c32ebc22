#include "window/pixel_snapping_grid.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <cmath>

namespace {

// The smallest step in logical pixels that is a whole number of device
// pixels: 2 at 1.5 or 2.5. Finer fractions (1.25) are left alone: there the
// grid's own rounding already moves boxes by more than the step.
int WholePixelStep(qreal ratio) {
    for (int step = 1; step <= 2; ++step) {
        const qreal device = step * ratio;
        if (std::abs(device - std::round(device)) < 1e-6)
            return step;
    }
    return 1;
}

// The first multiple of `step` at or after `value`, and at or before it.
int Up(int value, int step) {
    return (value + step - 1) / step * step;
}
int Down(int value, int step) {
    return value / step * step;
}

}  // namespace

void PixelSnappingGrid::setGeometry(const QRect& rect) {
    QGridLayout::setGeometry(rect);
    QWidget* owner = parentWidget();
    if (!owner)
        return;
    const int step = WholePixelStep(owner->devicePixelRatioF());
    if (step == 1)
        return;
    // Device pixels count from the top-level window's corner.
    const QPoint origin = owner->mapTo(owner->window(), QPoint(0, 0));
    for (int i = 0; i < count(); ++i) {
        auto* box = qobject_cast<QAbstractScrollArea*>(itemAt(i)->widget());
        if (!box)
            continue;
        const QRect r = box->geometry().translated(origin);
        const int left = Up(r.left(), step), top = Up(r.top(), step);
        const int right = Down(r.left() + r.width(), step),
                  bottom = Down(r.top() + r.height(), step);
        if (right > left && bottom > top)
            box->setGeometry(QRect(left, top, right - left, bottom - top).translated(-origin));
    }
}
