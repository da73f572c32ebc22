// The progress strip, checked on the pixels it shows: a filled bar from the
// left edge to the percentage of its width, in the palette's highlight on its
// base colour, never shortened by a smaller value, cleared only by 0.
#include <QImage>
#include <cmath>
#include <vector>

#include "core/operation_status.h"
#include "window/progress_box.h"
#include "window_fixture.h"

namespace cryptor::testing {
namespace {

struct DrawCase {
    const char* what;
    std::vector<float> draws;
    double shownPercent;  // where the bar's right edge should stand; 0 for none
};

class WindowProgress : public WindowTest, public ::testing::WithParamInterface<DrawCase> {
protected:
    // The box as it appears on screen, inside its border.
    QImage Shown() {
        auto box = Control<ProgressBox>("picProgress");
        return box->grab(box->contentsRect()).toImage();
    }
};

TEST_P(WindowProgress, PaintsTheBar) {
    auto box = Control<ProgressBox>("picProgress");
    for (float p : GetParam().draws) box->DrawProgress(p);

    const QImage shown = Shown();
    const int width = shown.width();
    ASSERT_GT(width, 400);
    const int edge = std::min(width, static_cast<int>(std::lround(GetParam().shownPercent / 100 * width)));
    const QColor bar = box->palette().color(QPalette::Highlight);
    const QColor empty = box->palette().color(QPalette::Base);
    ASSERT_NE(bar, empty);
    for (int y : {0, shown.height() / 2, shown.height() - 1}) {
        SCOPED_TRACE(::testing::Message() << GetParam().what << ", row " << y);
        if (edge > 0) {
            EXPECT_EQ(shown.pixelColor(0, y), bar);
            EXPECT_EQ(shown.pixelColor(edge - 1, y), bar);
        }
        if (edge < width) {
            EXPECT_EQ(shown.pixelColor(edge, y), empty);
            EXPECT_EQ(shown.pixelColor(width - 1, y), empty);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Draws, WindowProgress,
    ::testing::Values(DrawCase{"nothing drawn", {}, 0}, DrawCase{"zero clears", {60, 0}, 0},
                      DrawCase{"a quarter", {25}, 25}, DrawCase{"half", {50}, 50}, DrawCase{"sixty", {60}, 60},
                      DrawCase{"a smaller value leaves the longer bar", {60, 30}, 60},
                      DrawCase{"growing", {10, 20, 45}, 45}, DrawCase{"drawn again after a clear", {60, 0, 30}, 30},
                      DrawCase{"three quarters are not the end", {75}, 75},
                      DrawCase{"one hundred is full", {100}, 100}, DrawCase{"above one hundred is full", {150}, 100},
                      DrawCase{"negative shows nothing", {-5}, 0}));

TEST_F(WindowTest, BarSurvivesRepaintsAndHiding) {
    auto box = Control<ProgressBox>("picProgress");
    box->DrawProgress(50);
    const QImage before = box->grab(box->contentsRect()).toImage();
    window_->hide();
    window_->show();
    box->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(box->grab(box->contentsRect()).toImage(), before);
    EXPECT_EQ(before.pixelColor(0, 0), box->BarColour());
}

}  // namespace
}  // namespace cryptor::testing

namespace cryptor::testing {
namespace {

TEST_F(WindowTest, BarFollowsAPaletteChange) {
    auto box = Control<ProgressBox>("picProgress");
    box->DrawProgress(50);
    QPalette dark = box->palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Highlight, QColor(80, 160, 255));
    box->setPalette(dark);
    const QImage shown = box->Picture();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(80, 160, 255));
    EXPECT_EQ(shown.pixelColor(shown.width() - 1, 0), QColor(30, 30, 30));
}

}  // namespace
}  // namespace cryptor::testing
