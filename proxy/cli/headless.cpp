/*
 * Runs the proxy as a console service. It parses the arguments, builds settings from the stored or
 * named settings file with command-line overrides, and checks them as the window does. It then
 * configures a ProxyServer, starts listening, optionally opens the request log and serves until a
 * stop signal. Signal handlers only write a byte to a self-pipe that a socket notifier watches, so
 * stopping the server, closing the log and quitting all run in the event loop. Exit status 2 means
 * bad arguments or settings, 1 a listen or pipe failure, otherwise what the event loop returns.
 */
#include "cli/headless.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <memory>

#include "cli/headless_args.h"
#include "core/log_path.h"
#include "core/proxy_server.h"
#include "core/proxy_settings.h"
#include "core/setting_checks.h"

namespace {

// The self-pipe: index 0 is the read end the notifier watches, index 1 the write end the signal
// handler uses; both stay -1 until pipe2 succeeds.
int gSignalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    // Only write() runs in the handler, as it is async-signal-safe; the result is ignored because
    // the end is non-blocking and one pending byte is enough to start the stop.
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// The settings to serve with: the window's file or the one --config names,
// then what the command line says. False with `error` set when the named file
// cannot be read.
bool EffectiveSettings(const HeadlessArgs& options, ProxySettings* settings, QString* error) {
    std::unique_ptr<QSettings> store;
    // No --config: the window's own native-format store in the user scope.
    if (options.configFile.isEmpty()) {
        store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Corvane"), QStringLiteral("proxy"));
    } else {
        const QFileInfo file(options.configFile);
        // A named file must exist and be readable, since QSettings would otherwise give an empty
        // store and silently serve with defaults.
        if (!file.isFile() || !file.isReadable()) {
            *error = QStringLiteral("cannot read the settings file %1").arg(options.configFile);
            return false;
        }
        store = std::make_unique<QSettings>(options.configFile, QSettings::IniFormat);
    }
    // Catches a file that exists but cannot be read or parsed.
    if (store->status() != QSettings::NoError) {
        *error = QStringLiteral("%1 is not a settings file").arg(store->fileName());
        return false;
    }
    *settings = LoadProxySettings(*store);
    // Each override applies only when its option was given, so the file's values survive
    // otherwise; the port is stored as text, as the settings keep it.
    if (options.portGiven)
        settings->port = QString::number(options.port);
    if (options.maxThreadsGiven)
        settings->maxThreads = options.maxThreads;
    if (options.logGiven) {
        settings->logOn = true;
        settings->logPath = options.logFile;
    }
    if (options.allowRemote)
        settings->acceptRemote = true;
    if (options.connectPortsGiven)
        settings->connectPorts = ConnectPortsText(options.connectPorts);
    // Header lines are logged exactly when the log is on, as the usage text promises for --log.
    settings->policy.logHeaders = settings->logOn;
    return true;
}

}  // namespace

int RunHeadless(int argc, char** argv) {
    // Starts at 1 to skip the program name; arguments are decoded from the local 8-bit encoding.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    HeadlessArgs options;
    QString error;
    if (!ParseHeadlessArgs(args, &options, &error)) {
        // The usage text ends with its own newline, so the error and the usage print as separate
        // lines.
        std::fprintf(stderr, "proxy: %s\n%s", qPrintable(error), qPrintable(HeadlessUsage()));
        return 2;
    }
    if (options.help) {
        std::fputs(qPrintable(HeadlessUsage()), stdout);
        return 0;
    }
    ProxySettings settings;
    if (!EffectiveSettings(options, &settings, &error)) {
        std::fprintf(stderr, "proxy: %s\n", qPrintable(error));
        return 2;
    }
    if (options.printConfig) {
        std::fputs(ProxySettingsText(settings).toUtf8().constData(), stdout);
        return 0;
    }
    // The file may hold what a user typed: checked here as the window checks it.
    int port = 0;
    // The checks run in order and stop at the first problem, so only one message is printed.
    QString problem = CheckPort(settings.port, &port, options.portGiven);
    if (problem.isEmpty())
        problem = CheckMaxThreads(settings.maxThreads);
    QList<int> connectPorts;
    if (problem.isEmpty())
        problem = CheckConnectPorts(settings.connectPorts, &connectPorts);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "proxy: %s\n", qPrintable(problem));
        return 2;
    }

    // A service needs no desktop integration: Qt's own event dispatcher is the
    // leaner one for many sockets.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // Tests run this inside their own application object.
    std::unique_ptr<QCoreApplication> ownApp;
    // An application object is made only when none exists; a test's own object keeps its names.
    if (!QCoreApplication::instance())
        ownApp = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *QCoreApplication::instance();
    if (ownApp) {
        // Names the data folder, the log's default place once installed.
        QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
        QCoreApplication::setApplicationName(QStringLiteral("proxy"));
    }
    ProxyServer server;
    const QString maxThreads = settings.maxThreads.trimmed();
    // Captured by value, so the source always answers with the text fixed at start.
    server.setMaxThreadsSource([maxThreads] { return maxThreads; });
    const bool logging = settings.logOn;
    const HeaderPolicy policy = settings.policy;
    server.setPolicySource([policy] { return policy; });
    server.setAllowRemote(settings.acceptRemote);
    server.setConnectPorts(connectPorts);

    // Port 0 listens on a free port; serverPort() below prints the one chosen.
    const bool listening =
        port == 0 ? server.listenOnFreePort(&error) : server.listen(port, &error);
    if (!listening) {
        std::fprintf(stderr, "proxy: cannot listen on port %d: %s\n", port, qPrintable(error));
        return 1;
    }
    if (logging) {
        QString logPath = settings.logPath;
        // No path given: the default place depends on the program's folder and whether it is
        // writable.
        if (logPath.isEmpty()) {
            const QString programFolder = QCoreApplication::applicationDirPath();
            logPath = ChooseDefaultLogPath(programFolder, QFileInfo(programFolder).isWritable(),
                                           LogDataFolder());
        }
        // Log failures are reported but not fatal: the proxy keeps serving without a log.
        if (!PrepareLogFolder(logPath, LogDataFolder())) {
            std::fprintf(stderr,
                         "proxy: cannot make the folder of the log file %s; serving without a "
                         "log\n",
                         qPrintable(logPath));
        } else if (server.log().OpenFile(logPath)) {
            server.log().writeStart();
        } else {
            std::fprintf(stderr, "proxy: cannot open the log file %s (%s); serving without a log\n",
                         qPrintable(logPath), qPrintable(server.log().openError()));
        }
    }

    // Signals only write to a pipe; the stop itself runs in the event loop.
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // No notifier can be set up without the pipe, so the service gives up after listening has
        // begun.
        std::perror("proxy: pipe");
        return 1;
    }
    // Fires when the read end has bytes, that is after any caught signal.
    QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &server, [&] {
        char buffer[16];
        // Drains every pending byte so several signals lead to one stop; the non-blocking end ends
        // the loop when empty instead of blocking.
        while (::read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        // Stop order: the server first, then the log's stop record and close, then the event loop.
        server.stopProxy();
        if (server.log().isOpen()) {
            server.log().writeStop();
            server.log().close();
        }
        app.quit();
    });
    // Zero flags and an empty mask; the same handler serves all three signals.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);  // a closed terminal stops the service as cleanly
    ::signal(SIGPIPE, SIG_IGN);

    // "*" when remote access is on, else the two loopback addresses; flushed so a reader of stdout
    // sees the line at once.
    std::printf("proxy: listening on %s:%d\n", settings.acceptRemote ? "*" : "127.0.0.1 and [::1]",
                server.serverPort());
    std::fflush(stdout);
    // Returns once the notifier's slot has quit the loop; the pipe is closed only after that.
    const int status = app.exec();
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
    return status;
}
