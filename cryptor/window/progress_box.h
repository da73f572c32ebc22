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
    // The scale across the box: a bar reaches the right edge at 100 %.
    static constexpr double kScaleWidth = 100;

    explicit ProgressBox(QWidget* parent = nullptr);

    // 0 clears the box to the palette's base colour; any other value (capped
    // at 100) paints a filled box in the bar colour from the left edge to
    // `percent` of the width, over whatever was there, and refreshes the box
    // at once.
    void DrawProgress(float percent);

    // What the box currently shows inside its border.
    QImage Picture();

    // The palette's highlight and base colours, so that the strip reads in
    // light and dark themes alike.
    QColor BarColour() const;
    QColor EmptyColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Keeps the backing image the size of the box's inside, keeping what it shows.
    void EnsurePicture();

    QImage picture_;
    float shown_ = 0;  // the longest bar since the last clear, redrawn on a palette change
};

}  // namespace cryptor
