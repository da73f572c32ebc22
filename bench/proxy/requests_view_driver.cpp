// The proxy's window, started on a given port, with or without its Requests
// view open: the two sides of the view's cost in bench/proxy/requests_view.sh.
//
//   proxy_bench_requests_view PORT open|closed|notes
//
// "notes" sets a sink that drops every note: the cost of gathering the lines
// in the engine alone, without the view's own work.
//
// Prints "listening on 127.0.0.1:PORT" once serving; runs until killed.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstring>

#include "window/message_box_seam.h"
#include "window/proxy_window.h"
#include "window/requests_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool known =
        argc == 3 && (std::strcmp(argv[2], "open") == 0 || std::strcmp(argv[2], "closed") == 0 ||
                      std::strcmp(argv[2], "notes") == 0);
    if (!known) {
        std::fprintf(stderr, "usage: %s PORT open|closed|notes\n", argv[0]);
        return 2;
    }
    MessageBoxSeam messages;
    ProxyWindow window(messages);
    window.show();
    window.portBox->setText(QString::fromLatin1(argv[1]));
    window.startButton->click();
    if (!window.server().isListening()) {
        std::fprintf(stderr, "the proxy did not start on port %s\n", argv[1]);
        return 1;
    }
    if (std::strcmp(argv[2], "open") == 0) {
        window.requestsButton->click();
        if (!window.requestsWindow)
            return 1;
    }
    if (std::strcmp(argv[2], "notes") == 0)
        window.server().setNoteSink([](int, const QString&, const Action&) {});
    std::printf("listening on 127.0.0.1:%d\n", window.server().serverPort());
    std::fflush(stdout);
    return app.exec();
}
