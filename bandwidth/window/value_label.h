#pragma once
// A label for a number in a narrow designed place: when the number is wider
// than the place (a busy link's rate in a few characters' room), its type
// shrinks step by step, down to a floor, instead of the label cutting off the
// leading digits and showing a smaller number than the real one.
#include <QLabel>

class ValueLabel : public QLabel {
    Q_OBJECT
public:
    explicit ValueLabel(QWidget* parent = nullptr);

    // Shows text, in the largest type from the label's own size down to
    // kSmallestPointSize in which it fits the label's width.
    void SetValue(const QString& text);

    static constexpr double kSmallestPointSize = 5.5;

private:
    double m_pointSize = 0;  // the type the label was given; taken at the first value
};
