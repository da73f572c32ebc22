#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The options of `proxy --headless`.
struct HeadlessArgs {
    int port = 8080;  // 0: a free port, printed at start
    QString maxThreads = QStringLiteral("255");
    QString logFile;  // empty: no log
    bool allowRemote = false;
    QList<int> connectPorts = {443};
    bool help = false;
    // The settings file to start from: empty, the window's own file.
    QString configFile;
    // Print the settings in force, in the file's format, instead of serving.
    bool printConfig = false;
    // Options given on the command line win over the settings file.
    bool portGiven = false;
    bool maxThreadsGiven = false;
    bool logGiven = false;
    bool connectPortsGiven = false;
};

// Parses the arguments after the program name. False with `error` set on
// anything it does not understand.
bool ParseHeadlessArgs(const QStringList& args, HeadlessArgs* out, QString* error);

QString HeadlessUsage();
