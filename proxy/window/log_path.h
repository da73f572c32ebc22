#pragma once

#include <QString>

// The log file's default place: "Log.txt" in `programFolder`, with exactly one
// separator between them (a folder such as "/" already ends in one).
QString DefaultLogPath(const QString& programFolder);
