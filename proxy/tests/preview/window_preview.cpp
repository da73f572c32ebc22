// The proxy window for screenshots: the real window with a throw-away
// settings store, optionally running and in a dark palette, so that its looks
// can be checked under a window manager at any QT_SCALE_FACTOR.
//
//   proxy_window_preview [--dark] [--start PORT]
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <QTemporaryDir>

#include "support/dark_palette.h"
#include "window/message_box_seam.h"
#include "window/proxy_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--dark"))) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(DarkPalette());
    }
    QTemporaryDir home;
    QSettings store(home.filePath(QStringLiteral("proxy.conf")), QSettings::IniFormat);
    MessageBoxSeam messages;
    ProxyWindow window(messages, &store);
    const qsizetype at = args.indexOf(QStringLiteral("--start"));
    if (at > 0 && at + 1 < args.size()) {
        window.portBox->setText(args.at(at + 1));
        window.startButton->click();
    }
    window.show();
    return app.exec();
}
