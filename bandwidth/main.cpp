// The bandwidth meter: one always-on-top window with a tray icon.
#include <QApplication>

#include "window/meter_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MeterWindow window;
    window.show();
    return app.exec();
}
