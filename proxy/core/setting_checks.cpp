/*
 * Turns the text of the port, thread-count and CONNECT-port settings into numbers. Each check
 * returns an empty string on success, else the message to show. All of them read through
 * ReadWholeNumber, and CheckConnectPorts passes each comma-separated item through CheckPort, so
 * every port follows the same rule.
 */
#include "core/setting_checks.h"

#include <QStringList>

namespace {

// Only plain digits: toInt() alone would take "+5" or leave "1e3" to chance.
bool ReadWholeNumber(const QString& text, qlonglong* value) {
    const QString trimmed = text.trimmed();
    // Nine digits at most keep toLongLong within range, so a long run of digits is refused here
    // instead of overflowing.
    if (trimmed.isEmpty() || trimmed.size() > 9)
        return false;
    for (QChar c : trimmed)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    *value = trimmed.toLongLong();
    return true;
}

}  // namespace

QString CheckPort(const QString& text, int* port, bool allowAny) {
    qlonglong value = 0;
    if (!ReadWholeNumber(text, &value) || value < (allowAny ? 0 : 1) || value > 65535)
        return allowAny ? QStringLiteral("The port must be a whole number from 0 to 65535.")
                        : QStringLiteral("The port must be a whole number from 1 to 65535.");
    *port = static_cast<int>(value);
    return {};
}

QString CheckMaxThreads(const QString& text, int* threads) {
    qlonglong value = 0;
    if (!ReadWholeNumber(text, &value) || value < 1 || value > 32768)
        return QStringLiteral("Max Threads must be a whole number from 1 to 32768.");
    if (threads)
        *threads = static_cast<int>(value);
    return {};
}

// Splitting "" or "443," yields an empty item that fails CheckPort, so an empty list is refused;
// port 0 is refused too, as allowAny stays false.
QString CheckConnectPorts(const QString& text, QList<int>* ports) {
    QList<int> found;
    for (const QString& item : text.split(QLatin1Char(','))) {
        int port = 0;
        if (!CheckPort(item, &port).isEmpty())
            return QStringLiteral("each CONNECT port must be a whole number from 1 to 65535.");
        found.append(port);
    }
    *ports = found;
    return QString();
}

QString ConnectPortsText(const QList<int>& ports) {
    QStringList items;
    for (int port : ports)
        items.append(QString::number(port));
    return items.join(QStringLiteral(", "));
}
