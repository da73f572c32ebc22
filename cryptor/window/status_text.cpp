/*
 * Builds the status line shown after an operation from a verb, a size in decimal units and a
 * duration in seconds, each number with one decimal place; for files, only the output's name is
 * added.
 */
#include "window/status_text.h"

#include <QFileInfo>

namespace cryptor {

namespace {

QString Seconds(int64_t milliseconds) {
    // Milliseconds become seconds with one decimal, e.g. 340 gives "0.3 s".
    return QStringLiteral("%1 s").arg(static_cast<double>(milliseconds) / 1000.0, 0, 'f', 1);
}

}  // namespace

QString SizeText(uint64_t bytes) {
    // Under 1000 the whole count is shown: "0 bytes", "1 byte", "999 bytes".
    if (bytes < 1000)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    // 999.95 kB would print as "1000.0 kB": move up before rounding does.
    while (value >= 999.95 && unit < 5) {
        value /= 1000.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(kUnits[unit]));
}

QString FileStatusText(bool encrypted, const QString& output, uint64_t size, int64_t milliseconds) {
    return QStringLiteral("%1 to %2, %3, %4")
        .arg(encrypted ? QStringLiteral("Encrypted") : QStringLiteral("Decrypted"),
             QFileInfo(output).fileName(), SizeText(size), Seconds(milliseconds));
}

QString TextStatusText(bool encrypted, uint64_t size, int64_t milliseconds) {
    return QStringLiteral("%1 the text, %2, %3")
        .arg(encrypted ? QStringLiteral("Encrypted") : QStringLiteral("Decrypted"), SizeText(size),
             Seconds(milliseconds));
}

}  // namespace cryptor
