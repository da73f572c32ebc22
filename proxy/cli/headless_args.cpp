#include "cli/headless_args.h"

QString HeadlessUsage() {
    return QStringLiteral(
        "Usage: proxy --headless [--config FILE] [--print-config] [--port N] [--max-threads N]\n"
        "                        [--log FILE] [--allow-remote]\n"
        "  Runs the header-filtering proxy without its window, until SIGINT or SIGTERM,\n"
        "  with the settings the window keeps (~/.config/Corvane/proxy.conf): port, Max\n"
        "  Threads, log, remote access and the whole header policy. Options given here\n"
        "  win over the file.\n"
        "  --config FILE    start from FILE, a settings file of the same format, instead\n"
        "  --print-config   print the settings in force, in that format, and exit\n"
        "  --port N         port to listen on, 1 to 65535, or 0 for a free one (8080 at first)\n"
        "  --max-threads N  connection limit as in the window: N - 1 connections at once (255 at "
        "first)\n"
        "  --log FILE       append the request log to FILE, header lines included\n"
        "  --allow-remote   accept other computers too (default: this computer only)\n"
        "Without arguments, proxy opens its window. proxy --version prints its version.\n");
}

bool ParseHeadlessArgs(const QStringList& args, HeadlessArgs* out, QString* error) {
    *out = HeadlessArgs();
    if (args.size() == 1 &&
        (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        out->help = true;
        return true;
    }
    if (args.isEmpty() || args[0] != QLatin1String("--headless")) {
        *error = QStringLiteral("the first argument must be --headless");
        return false;
    }
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool takesValue = a == QLatin1String("--port") ||
                                a == QLatin1String("--max-threads") ||
                                a == QLatin1String("--log") || a == QLatin1String("--config");
        if (takesValue && i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(a);
            return false;
        }
        if (a == QLatin1String("--port")) {
            bool ok = false;
            const int port = args[++i].toInt(&ok);
            if (!ok || port < 0 || port > 65535) {
                *error = QStringLiteral("--port must be a number from 0 to 65535");
                return false;
            }
            out->port = port;
            out->portGiven = true;
        } else if (a == QLatin1String("--max-threads")) {
            bool ok = false;
            const double limit = args[++i].toDouble(&ok);
            if (!ok || limit < 1 || limit > 32768) {
                *error = QStringLiteral("--max-threads must be a number from 1 to 32768");
                return false;
            }
            out->maxThreads = args[i];
            out->maxThreadsGiven = true;
        } else if (a == QLatin1String("--log")) {
            out->logFile = args[++i];
            if (out->logFile.isEmpty()) {
                *error = QStringLiteral("--log needs a file name");
                return false;
            }
            out->logGiven = true;
        } else if (a == QLatin1String("--config")) {
            out->configFile = args[++i];
            if (out->configFile.isEmpty()) {
                *error = QStringLiteral("--config needs a file name");
                return false;
            }
        } else if (a == QLatin1String("--print-config")) {
            out->printConfig = true;
        } else if (a == QLatin1String("--allow-remote")) {
            out->allowRemote = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out->help = true;
        } else {
            *error = QStringLiteral("unknown argument: %1").arg(a);
            return false;
        }
    }
    return true;
}
