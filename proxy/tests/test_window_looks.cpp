#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyleFactory>
#include <QTableView>
#include <QTreeWidget>

#include "support/dark_palette.h"
#include "test_window_fixture.h"
#include "window/request_table_model.h"
#include "window/requests_window.h"

namespace {

// Share of the pixels that are light: text and frames in a dark palette are a
// small part of a window; a control that paints its own light background is not.
double LightShare(const QImage& image) {
    qint64 light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() > 170)
                ++light;
    return double(light) / (qint64(image.width()) * image.height());
}

// Everything the windows draw comes from the palette: the proxy window running
// or stopped, and the Requests view.
TEST(WindowLooks, DarkPaletteLeavesNoLightPatches) {
    QStyle* before = QApplication::style()->name() == "fusion" ? nullptr : QApplication::style();
    const QPalette oldPalette = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(DarkPalette());
    {
        ScriptedMessages messages;
        ProxyWindow window(messages);
        window.portBox->setText(QString::number(FreePort()));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage stopped = window.grab().toImage();
        EXPECT_LT(LightShare(stopped), 0.08) << "stopped";
        window.startButton->click();
        ASSERT_TRUE(window.server().isListening());
        const QImage running = window.grab().toImage();
        EXPECT_LT(LightShare(running), 0.08) << "running";

        // The Requests view with a request in it, its lines shown.
        window.requestsButton->click();
        ASSERT_TRUE(window.requestsWindow);
        RequestsWindow& view = *window.requestsWindow;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        OriginServer origin;
        ASSERT_FALSE(
            ForwardedHead(window.server().serverPort(), origin, "Cookie: a=1\r\n").isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.model()->rowCount() == 1; }, kWaitMs));
        view.table->selectRow(0);
        ASSERT_GT(view.lines->topLevelItemCount(), 0);
        EXPECT_LT(LightShare(view.grab().toImage()), 0.08) << "Requests view";
    }
    QApplication::setPalette(oldPalette);
    if (before)
        QApplication::setStyle(QStyleFactory::create(before->name()));
}

}  // namespace
