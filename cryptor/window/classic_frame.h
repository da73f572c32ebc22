#pragma once

#include <QGroupBox>

namespace cryptor {

// A frame whose caption sits on its top line, so that controls placed a
// caption's height below the frame's top edge stay clear of the caption.
// The usual group box draws the caption above the line and would cover them.
class ClassicFrame : public QGroupBox {
    Q_OBJECT
public:
    ClassicFrame(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace cryptor
