#pragma once
// A straight one-pixel line between two points of its parent, in the window
// text colour, like the ruled lines of a form.
#include <QPoint>
#include <QWidget>

class LineControl : public QWidget {
    Q_OBJECT
public:
    LineControl(QPoint from, QPoint to, QWidget* parent);

    // Moves the line; the ends are in the parent's coordinates.
    void SetEnds(QPoint from, QPoint to);
    QPoint From() const { return m_from; }
    QPoint To() const { return m_to; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_from;
    QPoint m_to;
};
