/*
 * Parses the headless command line into HeadlessArgs and supplies its usage text. Parsing resets
 * the struct, demands --headless first (or a lone --help or -h), then walks the remaining
 * arguments in order. Each value is checked with the same checks the window's settings use, and
 * the Given flags record what the command line set, so that EffectiveSettings applies only those
 * over the settings file. The first problem ends parsing with a message naming the option.
 */
#include "cli/headless_args.h"

#include "core/setting_checks.h"

QString HeadlessUsage() {
    return QStringLiteral(
        "Usage: proxy --headless [--config FILE] [--print-config] [--port N] [--max-threads N]\n"
        "                        [--log FILE] [--allow-remote] [--connect-ports LIST]\n"
        "  Runs the header-filtering proxy without its window, until SIGINT, SIGTERM or\n"
        "  SIGHUP, with the settings the window keeps (~/.config/Corvane/proxy.conf): port,\n"
        "  Max Threads, log, remote access, CONNECT ports and the whole header policy.\n"
        "  Options given here win over the file.\n"
        "  --config FILE    start from FILE, a settings file of the same format, instead\n"
        "  --print-config   print the settings in force, in that format, and exit\n"
        "  --port N         port to listen on, 1 to 65535, or 0 for a free one (8080 at first)\n"
        "  --max-threads N  connection limit as in the window: N - 1 connections at once (255 at "
        "first)\n"
        "  --log FILE       append the request log to FILE, header lines included\n"
        "  --allow-remote   accept other computers too (default: this computer only)\n"
        "  --connect-ports LIST  ports CONNECT may reach, comma-separated (443 at first)\n"
        "Without arguments, proxy opens its window. proxy --version prints its version.\n");
}

// Resets `out` first, so defaults and false flags hold whatever the caller passed in.
bool ParseHeadlessArgs(const QStringList& args, HeadlessArgs* out, QString* error) {
    *out = HeadlessArgs();
    // Only a lone --help skips --headless: "--help --port 1" fails the first-argument test below.
    if (args.size() == 1 &&
        (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        out->help = true;
        return true;
    }
    if (args.isEmpty() || args[0] != QLatin1String("--headless")) {
        *error = QStringLiteral("the first argument must be --headless");
        return false;
    }
    // Starts after --headless; options with a value consume the next argument through ++i.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool takesValue =
            a == QLatin1String("--port") || a == QLatin1String("--max-threads") ||
            a == QLatin1String("--log") || a == QLatin1String("--connect-ports") ||
            a == QLatin1String("--config");
        // Checked before reading, so a trailing "--port" reports a missing value; any next
        // argument counts as the value, so "--log --port" logs to a file named "--port".
        if (takesValue && i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(a);
            return false;
        }
        if (a == QLatin1String("--port")) {
            // An empty problem means the text was accepted and the port written to out->port.
            const QString problem = CheckPort(args[++i], &out->port, true);
            if (!problem.isEmpty()) {
                *error = QStringLiteral("--port: ") + problem;
                return false;
            }
            out->portGiven = true;
        } else if (a == QLatin1String("--max-threads")) {
            const QString problem = CheckMaxThreads(args[++i]);
            if (!problem.isEmpty()) {
                *error = QStringLiteral("--max-threads: ") + problem;
                return false;
            }
            out->maxThreadsGiven = true;
            // Kept trimmed, e.g. " 64 " is stored as "64".
            out->maxThreads = args[i].trimmed();
        } else if (a == QLatin1String("--connect-ports")) {
            // On success the parsed list is written into out->connectPorts.
            const QString problem = CheckConnectPorts(args[++i], &out->connectPorts);
            if (!problem.isEmpty()) {
                *error = QStringLiteral("--connect-ports: ") + problem;
                return false;
            }
            out->connectPortsGiven = true;
        } else if (a == QLatin1String("--log")) {
            out->logFile = args[++i];
            // An empty name such as --log "" is refused rather than read as no log.
            if (out->logFile.isEmpty()) {
                *error = QStringLiteral("--log needs a file name");
                return false;
            }
            out->logGiven = true;
        } else if (a == QLatin1String("--config")) {
            out->configFile = args[++i];
            // No Given flag: an empty configFile already means the window's own file.
            if (out->configFile.isEmpty()) {
                *error = QStringLiteral("--config needs a file name");
                return false;
            }
        } else if (a == QLatin1String("--print-config")) {
            // Repeated options are allowed: the last value wins, e.g. "--port 1 --port 2" gives
            // port 2, and flags stay set.
            out->printConfig = true;
        } else if (a == QLatin1String("--allow-remote")) {
            out->allowRemote = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Later, --help still lets parsing go on, so the arguments after it must also be
            // valid.
            out->help = true;
        } else {
            *error = QStringLiteral("unknown argument: %1").arg(a);
            return false;
        }
    }
    return true;
}
