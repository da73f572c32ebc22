/*
 * Sets the names under which settings and the desktop entry are found and a themed icon with a
 * bundled fallback, then centres the encryption window on the primary screen and runs the event
 * loop.
 */
#include "window/run_window.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include "window/encryption_window.h"

int RunWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("cryptor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("corvane-cryptor"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("corvane-cryptor"),
                                                 QIcon(QStringLiteral(":/icons/corvane-cryptor.svg"))));

    cryptor::EncryptionWindow window;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Moves the window's own centre onto the centre of the free screen area; without a primary
        // screen the system places it.
        window.move(area.center() - window.rect().center());
    }
    window.show();
    return app.exec();
}
