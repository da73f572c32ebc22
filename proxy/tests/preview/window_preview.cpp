// The proxy window for screenshots: the real window with a throw-away
// settings store, optionally running, with its Requests view open and in a
// dark palette, so that its looks can be checked under a window manager at
// any QT_SCALE_FACTOR.
//
//   proxy_window_preview [--dark] [--start PORT] [--requests] [--select ROW]
//
// --select picks that row of the Requests view after a few seconds, once a
// browser has loaded something through the proxy, so its lines show.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "support/dark_palette.h"
#include "window/message_box_seam.h"
#include "window/proxy_window.h"
#include "window/request_table_model.h"
#include "window/requests_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    auto valueOf = [&](const QString& option) {
        const qsizetype at = args.indexOf(option);
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    if (args.contains(QStringLiteral("--dark"))) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(DarkPalette());
    }
    QTemporaryDir home;
    QSettings store(home.filePath(QStringLiteral("proxy.conf")), QSettings::IniFormat);
    MessageBoxSeam messages;
    ProxyWindow window(messages, &store);
    window.show();
    if (const QString port = valueOf(QStringLiteral("--start")); !port.isEmpty()) {
        window.portBox->setText(port);
        window.startButton->click();
    }
    if (args.contains(QStringLiteral("--requests"))) {
        // Both windows side by side from the screen's left, as a user would put them.
        window.move(20, 40);
        window.requestsButton->click();
        window.requestsWindow->move(window.frameGeometry().right() + 12, window.y());
    }
    const int row = valueOf(QStringLiteral("--select")).toInt();
    QTimer::singleShot(4000, &window, [&window, row] {
        if (window.requestsWindow && row > 0 && row <= window.requestsWindow->model()->rowCount())
            window.requestsWindow->table->selectRow(row - 1);
    });
    return app.exec();
}
