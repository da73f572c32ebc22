#include "cli/headless.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <memory>

#include "cli/headless_args.h"
#include "core/proxy_server.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

}  // namespace

int RunHeadless(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    HeadlessArgs options;
    QString error;
    if (!ParseHeadlessArgs(args, &options, &error)) {
        std::fprintf(stderr, "proxy: %s\n%s", qPrintable(error), qPrintable(HeadlessUsage()));
        return 2;
    }
    if (options.help) {
        std::fputs(qPrintable(HeadlessUsage()), stdout);
        return 0;
    }

    // A service needs no desktop integration: Qt's own event dispatcher is the
    // leaner one for many sockets.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // Tests run this inside their own application object.
    std::unique_ptr<QCoreApplication> ownApp;
    if (!QCoreApplication::instance())
        ownApp = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *QCoreApplication::instance();
    ProxyServer server;
    const QString maxThreads = options.maxThreads;
    server.setMaxThreadsSource([maxThreads] { return maxThreads; });
    const bool logging = !options.logFile.isEmpty();
    server.setPolicySource([logging] {
        HeaderPolicy policy = HeaderPolicy::Initial();
        policy.logHeaders = logging;
        return policy;
    });
    server.setAllowRemote(options.allowRemote);
    server.setConnectPorts(options.connectPorts);

    const bool listening =
        options.port == 0 ? server.listenOnFreePort(&error) : server.listen(options.port, &error);
    if (!listening) {
        std::fprintf(stderr, "proxy: cannot listen on port %d: %s\n", options.port,
                     qPrintable(error));
        return 1;
    }
    if (logging) {
        if (server.log().OpenFile(options.logFile)) {
            server.log().writeStart();
        } else {
            std::fprintf(stderr, "proxy: cannot open the log file %s; serving without a log\n",
                         qPrintable(options.logFile));
        }
    }

    // Signals only write to a pipe; the stop itself runs in the event loop.
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("proxy: pipe");
        return 1;
    }
    QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &server, [&] {
        char buffer[16];
        while (::read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        server.stopProxy();
        if (server.log().isOpen()) {
            server.log().writeStop();
            server.log().close();
        }
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);  // a closed terminal stops the service as cleanly
    ::signal(SIGPIPE, SIG_IGN);

    std::printf("proxy: listening on %s:%d\n", options.allowRemote ? "*" : "127.0.0.1 and [::1]",
                server.serverPort());
    std::fflush(stdout);
    const int status = app.exec();
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
    return status;
}
