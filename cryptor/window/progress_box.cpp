#include "window/progress_box.h"

#include <QPainter>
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

QColor ProgressBox::BarColour() { return QColor(0, 0, 192); }

void ProgressBox::DrawProgress(float percent) {
    if (std::isnan(percent)) return;
    if (percent > 100) percent = 100;
    EnsurePicture();
    if (percent == 0) {
        picture_.fill(Qt::white);
    } else {
        // The box starts left of the edge (at -10 on the user scale), so only
        // its right edge, at `percent`, shows. Values past the scale's width
        // fill the whole box.
        const double unit = picture_.width() / kScaleWidth;
        const int right = static_cast<int>(std::lround(percent * unit));
        if (right > 0) {
            QPainter painter(&picture_);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRect(0, 0, std::min(right, picture_.width()), picture_.height()), BarColour());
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
    const QSize size = contentsRect().size().expandedTo(QSize(1, 1));
    if (picture_.size() == size) return;
    QImage resized(size, QImage::Format_RGB32);
    resized.fill(Qt::white);
    if (!picture_.isNull()) {
        QPainter painter(&resized);
        painter.drawImage(0, 0, picture_);
    }
    picture_ = resized;
}

}  // namespace cryptor
