/*
 * Picks the log file's default place, beside the program or in the user's data folder. It makes
 * that data folder, readable by its owner alone, only when a log is opened directly inside it.
 */
#include "core/log_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString DefaultLogPath(const QString& programFolder) {
    QString path = programFolder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + QStringLiteral("Log.txt");
}

QString LogDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString ChooseDefaultLogPath(const QString& programFolder, bool programFolderWritable,
                             const QString& dataFolder) {
    if (programFolderWritable || dataFolder.isEmpty())
        return DefaultLogPath(programFolder);
    return DefaultLogPath(dataFolder);
}

bool PrepareLogFolder(const QString& logPath, const QString& dataFolder) {
    if (dataFolder.isEmpty())
        return true;
    const QString folder = QFileInfo(logPath).absolutePath();
    // Compares cleaned absolute paths, so a log in any other folder, even a subfolder of the data
    // folder, is left as it stands.
    if (QDir::cleanPath(folder) != QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath()))
        return true;
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    // mkpath may also create missing parent folders, but only the last folder gets these
    // owner-only rights.
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
}
