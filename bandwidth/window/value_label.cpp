#include "value_label.h"

#include <QFontMetrics>

ValueLabel::ValueLabel(QWidget* parent) : QLabel(parent) {}

void ValueLabel::SetValue(const QString& text) {
    if (m_pointSize <= 0)
        m_pointSize = font().pointSizeF();
    QFont fitted = font();
    const int room = contentsRect().width();
    for (double size = m_pointSize;; size -= 0.5) {
        fitted.setPointSizeF(size);
        if (size - 0.5 < kSmallestPointSize || QFontMetrics(fitted).horizontalAdvance(text) <= room)
            break;
    }
    if (fitted != font())
        setFont(fitted);
    setText(text);
}
