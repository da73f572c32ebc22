// The bandwidth meter: one always-on-top window with a tray icon.
#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

#include "window/meter_window.h"

namespace {

constexpr const char* kUsage =
    "Usage: bandwidth [Qt options]\n"
    "  Opens the bandwidth meter: a small always-on-top window with the machine's\n"
    "  incoming and outgoing network rates, their records and charts, and a tray icon.\n"
    "  Qt's own options (-style NAME, -platform NAME, ...) are accepted.\n"
    "  --help     print this text\n"
    "  --version  print the version\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window system is needed, so they work on a console.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("bandwidth %s\n", CORVANE_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    // QApplication has taken its own options out; anything left is a mistake.
    if (argc > 1) {
        std::fprintf(stderr, "bandwidth: unknown argument %s\n\n%s", argv[1], kUsage);
        return 2;
    }
    QGuiApplication::setDesktopFileName(QStringLiteral("corvane-bandwidth"));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("corvane-bandwidth"), QIcon(QStringLiteral(":/icons/corvane-bandwidth.svg"))));
    MeterWindow window;
    window.show();
    return app.exec();
}
