#include "value_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

ValueLabel::ValueLabel(QWidget* parent) : QLabel(parent) {
    m_laidOut.setTextFormat(Qt::PlainText);
    LayOut();
}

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
        setFont(fitted);  // lays the text out again through changeEvent
    setText(text);
    LayOut();
}

void ValueLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        LayOut();
}

void ValueLabel::LayOut() {
    m_laidOut.setText(text());
    m_laidOut.prepare(QTransform(), font());
    const QFontMetrics metrics(font());
    m_textWidth = metrics.horizontalAdvance(text());
    m_ascent = metrics.ascent();
    const QFontMetrics designed(DesignedFont());
    m_designedAscent = designed.ascent();
    m_designedHeight = designed.height();
}

int ValueLabel::Baseline() const {
    // Where a caption in the designed type, centred in the same height, has
    // its baseline.
    const QRect box = contentsRect();
    return box.top() + (box.height() - m_designedHeight) / 2 + m_designedAscent;
}

QRect ValueLabel::TextExtent() const {
    const QRect room = Room();
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    int left = room.left();
    if (horizontal & Qt::AlignRight)
        left = room.right() + 1 - m_textWidth;
    else if (!(horizontal & Qt::AlignLeft))
        left = room.left() + (room.width() - m_textWidth) / 2;
    return QRect(left, 0, m_textWidth, height());
}

int ValueLabel::WidthNeeded() const {
    return m_textWidth + (width() - Room().width());
}

void ValueLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    // drawStaticText places the text's top; the baseline is its ascent below.
    painter.drawStaticText(QPoint(TextExtent().left(), Baseline() - m_ascent), m_laidOut);
}
