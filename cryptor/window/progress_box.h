#pragma once

#include <QFrame>
#include <QImage>

namespace cryptor {

// The progress strip at the bottom of the encryption window. Drawing is
// persistent: bars go into a backing image that survives repaints, and a bar
// is never erased by a shorter one, only by a clear.
class ProgressBox : public QFrame {
    Q_OBJECT
public:
    // The user scale across the box: a bar reaches the right edge at this value.
    static constexpr double kScaleWidth = 72.75;

    explicit ProgressBox(QWidget* parent = nullptr);

    // 0 clears the box to white; any other value (capped at 100) paints a
    // filled box in the bar colour from the left edge to `percent` on the user
    // scale, over whatever was there, and refreshes the box at once.
    void DrawProgress(float percent);

    // What the box currently shows inside its border.
    QImage Picture();

    static QColor BarColour();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Keeps the backing image the size of the box's inside, keeping what it shows.
    void EnsurePicture();

    QImage picture_;
};

}  // namespace cryptor
