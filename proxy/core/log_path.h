#pragma once

#include <QString>

// The log file's default place: "Log.txt" in `programFolder`, with exactly one
// separator between them (a folder such as "/" already ends in one).
QString DefaultLogPath(const QString& programFolder);

// The default log beside the program while its folder can be written (a build
// folder, a portable copy); once installed in a system folder that the user
// cannot write, "Log.txt" in the user's data folder instead.
QString ChooseDefaultLogPath(const QString& programFolder, bool programFolderWritable,
                             const QString& dataFolder);

// The user's data folder for this program (empty when the system names none).
QString LogDataFolder();

// The data folder is only made when a log is really opened there, readable by
// its owner alone like the log itself. A path the user typed is taken as it
// stands: its folder is never made. False when the folder could not be made.
bool PrepareLogFolder(const QString& logPath, const QString& dataFolder);
