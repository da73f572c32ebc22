/*
 * Draws a group box's etched border starting half a caption height down, then blanks a strip
 * behind the caption in the window colour and writes the caption over the line, so the caption
 * sits on the top edge instead of above it.
 */
#include "window/classic_frame.h"

#include <QPainter>

namespace cryptor {

ClassicFrame::ClassicFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

void ClassicFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int lineY = metrics.height() / 2;
    // An etched line: a dark one with a light one just inside it.
    const QRect outline(0, lineY, width() - 2, height() - lineY - 2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(outline);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(outline.translated(1, 1));

    const int captionLeft = 8;
    const QRect captionRect(captionLeft, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    // Without this fill the two border lines would run through the caption text.
    painter.fillRect(captionRect, palette().color(QPalette::Window));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(captionRect, Qt::AlignCenter | Qt::TextShowMnemonic, title());
}

}  // namespace cryptor
