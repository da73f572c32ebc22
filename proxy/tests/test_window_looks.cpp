#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyleFactory>

#include "test_window_fixture.h"

namespace {

// A full dark palette, as a dark desktop theme would give with the Fusion style.
QPalette DarkPalette() {
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 30), text(225, 225, 225);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Button, window);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    return p;
}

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

// Everything the window draws comes from the palette, running or stopped.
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
    }
    QApplication::setPalette(oldPalette);
    if (before)
        QApplication::setStyle(QStyleFactory::create(before->name()));
}

}  // namespace
