// Pointer moves over the three frames and the text box feed the entropy pool
// with the position in twips.
#include <QGroupBox>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "core/cipher.h"
#include "window_fixture.h"

namespace cryptor::testing {
namespace {

void MoveOver(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// The pool's byte for a position in twips, rounded to integers and XORed.
uint8_t PoolByte(int xTwips, int yTwips) { return static_cast<uint8_t>((xTwips ^ yTwips) & 0xFF); }

using WindowEntropy = WindowTest;

TEST_F(WindowEntropy, MovesOverTheFramesFeedTheirPositionInTwips) {
    int step = 0;
    for (const char* frame : {"Frame0", "Frame1", "Frame2"}) {
        SCOPED_TRACE(frame);
        ++step;
        const QPoint at(10 + step, 20 + 3 * step);  // a new place each time
        MoveOver(Control(frame), at);
        ASSERT_FALSE(Pool().empty());
        EXPECT_EQ(static_cast<uint8_t>(Pool().back()), PoolByte(at.x() * 15, at.y() * 15));
    }
}

TEST_F(WindowEntropy, MovesOverTheTextBoxFeedThePool) {
    QWidget* viewport = TextBox()->viewport();
    EXPECT_TRUE(viewport->hasMouseTracking());
    // Each move to a new place adds one byte, measured from the text box's corner.
    const std::string before = Pool();
    MoveOver(viewport, QPoint(40, 30));
    const QPoint inBox = viewport->mapTo(TextBox(), QPoint(40, 30));
    EXPECT_EQ(static_cast<uint8_t>(Pool().back()), PoolByte(inBox.x() * 15, inBox.y() * 15));
    MoveOver(viewport, QPoint(41, 30));
    EXPECT_EQ(static_cast<uint8_t>(Pool().back()), PoolByte((inBox.x() + 1) * 15, inBox.y() * 15));
    if (before.size() + 2 <= 251) {
        EXPECT_EQ(Pool().size(), before.size() + 2);
    }
}

TEST_F(WindowEntropy, FramesTrackThePointerWithoutAButtonHeld) {
    for (const char* frame : {"Frame0", "Frame1", "Frame2"}) EXPECT_TRUE(Control(frame)->hasMouseTracking()) << frame;
}

}  // namespace
}  // namespace cryptor::testing
