/*
 * Draws a one-pixel line inside a widget sized to its ends, which lets mouse events through to
 * what lies beneath.
 */
#include "line_control.h"

#include <QPainter>
#include <QRect>

LineControl::LineControl(QPoint from, QPoint to, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    SetEnds(from, to);
}

void LineControl::SetEnds(QPoint from, QPoint to) {
    m_from = from;
    m_to = to;
    setGeometry(QRect(from, to).normalized().adjusted(0, 0, 1, 1));
    update();
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // The ends are kept in the parent's coordinates; subtracting pos() moves them into the
    // widget's own.
    painter.drawLine(m_from - pos(), m_to - pos());
}
