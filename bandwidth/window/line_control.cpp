#include "line_control.h"

#include <QPainter>
#include <QRect>

LineControl::LineControl(QPoint from, QPoint to, QWidget* parent) : QWidget(parent), m_from(from), m_to(to) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(QRect(from, to).normalized().adjusted(0, 0, 1, 1));
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(m_from - pos(), m_to - pos());
}
