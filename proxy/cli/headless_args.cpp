#include "cli/headless_args.h"

#include "core/setting_checks.h"

QString HeadlessUsage() {
    return QStringLiteral(
        "Usage: proxy --headless [--port N] [--max-threads N] [--log FILE] [--allow-remote]\n"
        "                       [--connect-ports LIST]\n"
        "  Runs the header-filtering proxy without its window, with the initial header\n"
        "  policy, until SIGINT, SIGTERM or SIGHUP.\n"
        "  --port N         port to listen on, 1 to 65535, or 0 for a free one (default 8080)\n"
        "  --max-threads N  connection limit as in the window: N - 1 connections at once (default "
        "255)\n"
        "  --log FILE       append the request log to FILE, header lines included\n"
        "  --allow-remote   accept other computers too (default: this computer only)\n"
        "  --connect-ports LIST  ports CONNECT may reach, comma-separated (default 443)\n"
        "Without arguments, proxy opens its window.\n");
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
        const bool takesValue =
            a == QLatin1String("--port") || a == QLatin1String("--max-threads") ||
            a == QLatin1String("--log") || a == QLatin1String("--connect-ports");
        if (takesValue && i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(a);
            return false;
        }
        if (a == QLatin1String("--port")) {
            const QString problem = CheckPort(args[++i], &out->port, true);
            if (!problem.isEmpty()) {
                *error = QStringLiteral("--port: ") + problem;
                return false;
            }
        } else if (a == QLatin1String("--max-threads")) {
            const QString problem = CheckMaxThreads(args[++i]);
            if (!problem.isEmpty()) {
                *error = QStringLiteral("--max-threads: ") + problem;
                return false;
            }
            out->maxThreads = args[i].trimmed();
        } else if (a == QLatin1String("--connect-ports")) {
            out->connectPorts.clear();
            for (const QString& item : args[++i].split(QLatin1Char(','))) {
                int port = 0;
                if (!CheckPort(item, &port).isEmpty()) {
                    *error = QStringLiteral(
                        "--connect-ports: each port must be a whole number "
                        "from 1 to 65535");
                    return false;
                }
                out->connectPorts.append(port);
            }
        } else if (a == QLatin1String("--log")) {
            out->logFile = args[++i];
            if (out->logFile.isEmpty()) {
                *error = QStringLiteral("--log needs a file name");
                return false;
            }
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
