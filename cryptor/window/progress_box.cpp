/*
 * Keeps a backing image the size of the frame's inside and copies it onto the widget on each
 * paint, so bars outlive repaints. DrawProgress paints into the image and repaints at once.
 * EnsurePicture resizes the image and keeps what it showed. changeEvent redraws the longest bar in
 * the new palette's colours.
 */
#include "window/progress_box.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace cryptor {

ProgressBox::ProgressBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage ProgressBox::Picture() {
    EnsurePicture();
    return picture_;
}

QColor ProgressBox::BarColour() const {
    return palette().color(QPalette::Highlight);
}

QColor ProgressBox::EmptyColour() const {
    return palette().color(QPalette::Base);
}

void ProgressBox::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || picture_.isNull())
        return;
    // Refills in the new base colour, then repaints the remembered longest bar in the new
    // highlight colour.
    const float shown = shown_;
    picture_.fill(EmptyColour());
    shown_ = 0;
    if (shown > 0)
        DrawProgress(shown);
}

void ProgressBox::DrawProgress(float percent) {
    // A NaN would pass the cap below and make the bar width meaningless, so it draws nothing.
    if (std::isnan(percent))
        return;
    if (percent > 100)
        percent = 100;
    EnsurePicture();
    if (percent == 0) {
        picture_.fill(EmptyColour());
        shown_ = 0;
    } else {
        shown_ = std::max(shown_, percent);
        // For example, a 200-pixel inside gives a unit of 2, and 37.5 % rounds to a bar 75 pixels
        // wide.
        const double unit = picture_.width() / kScaleWidth;
        const int right = static_cast<int>(std::lround(percent * unit));
        if (right > 0) {
            QPainter painter(&picture_);
            // Source mode writes the bar colour directly instead of blending it over the old
            // pixels.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRect(0, 0, std::min(right, picture_.width()), picture_.height()),
                             BarColour());
        }
    }
    // Shown at once: the operation that draws may not return to the event loop
    // for a while.
    repaint();
}

void ProgressBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    EnsurePicture();
    QPainter painter(this);
    painter.drawImage(contentsRect().topLeft(), picture_);
}

void ProgressBox::EnsurePicture() {
    // The 1×1 minimum keeps the image non-null when the frame has no inside area.
    const QSize size = contentsRect().size().expandedTo(QSize(1, 1));
    if (picture_.size() == size)
        return;
    QImage resized(size, QImage::Format_RGB32);
    resized.fill(EmptyColour());
    // The old image is copied at the top-left: growth leaves empty space, shrinking crops.
    if (!picture_.isNull()) {
        QPainter painter(&resized);
        painter.drawImage(0, 0, picture_);
    }
    picture_ = resized;
}

}  // namespace cryptor
