#include "window/run_window.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

#include <cstdio>

#include "window/message_box_seam.h"
#include "window/proxy_window.h"

int RunWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    // Qt has taken out its own options; anything left is not understood.
    if (argc > 1) {
        std::fprintf(stderr, "proxy: unknown argument %s (proxy --help lists the options)\n",
                     argv[1]);
        return 2;
    }
    // Names the user's data folder (the log's default once installed) and
    // ties the window to its desktop entry and icon.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("proxy"));
    QGuiApplication::setDesktopFileName(QStringLiteral("corvane-proxy"));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("corvane-proxy"), QIcon(QStringLiteral(":/icons/corvane-proxy.svg"))));
    MessageBoxSeam messages;
    QSettings store;  // "Corvane"/"proxy", shared with `proxy --headless`
    ProxyWindow form(messages, &store);
    form.show();
    return app.exec();
}
