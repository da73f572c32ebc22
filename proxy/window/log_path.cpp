/*
 * Builds the default log path, Log.txt in the given folder.
 */
#include "window/log_path.h"

QString DefaultLogPath(const QString& programFolder) {
    QString path = programFolder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + QStringLiteral("Log.txt");
}
