#include "window/run_window.h"

#include <QApplication>

#include "window/form1.h"
#include "window/message_box_seam.h"

int RunWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    MessageBoxSeam messages;
    Form1 form(messages);
    form.show();
    return app.exec();
}
