#include "value_label.h"

#include <QFontMetrics>
#include <QPainter>

ValueLabel::ValueLabel(QWidget* parent) : QLabel(parent) {}

QFont ValueLabel::DesignedFont() const {
    QFont designed = font();
    if (m_pointSize > 0)
        designed.setPointSizeF(m_pointSize);
    return designed;
}

QRect ValueLabel::Room() const {
    // A right-aligned number grows to the left, towards its caption; a
    // centred one towards both sides.
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    QRect room = contentsRect();
    if (horizontal & Qt::AlignRight)
        room.setLeft(room.left() + kGap);
    else if (horizontal & Qt::AlignLeft)
        room.setRight(room.right() - kGap);
    else
        room.adjust(kGap, 0, -kGap, 0);
    return room;
}

void ValueLabel::SetValue(const QString& text) {
    if (m_pointSize <= 0)
        m_pointSize = font().pointSizeF();
    QFont fitted = font();
    const int room = Room().width();
    for (double size = m_pointSize;; size -= 0.5) {
        fitted.setPointSizeF(size);
        if (size - 0.5 < kSmallestPointSize || QFontMetrics(fitted).horizontalAdvance(text) <= room)
            break;
    }
    if (fitted != font())
        setFont(fitted);
    setText(text);
}

int ValueLabel::Baseline() const {
    // Where a caption in the designed type, centred in the same height, has its baseline.
    const QFontMetrics designed(DesignedFont());
    const QRect box = contentsRect();
    return box.top() + (box.height() - designed.height()) / 2 + designed.ascent();
}

QRect ValueLabel::TextExtent() const {
    const QRect room = Room();
    const int width = QFontMetrics(font()).horizontalAdvance(text());
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    int left = room.left();
    if (horizontal & Qt::AlignRight)
        left = room.right() + 1 - width;
    else if (!(horizontal & Qt::AlignLeft))
        left = room.left() + (room.width() - width) / 2;
    return QRect(left, 0, width, height());
}

void ValueLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QPoint(TextExtent().left(), Baseline()), text());
}

int ValueLabel::WidthNeeded() const {
    return QFontMetrics(font()).horizontalAdvance(text()) + (width() - Room().width());
}
