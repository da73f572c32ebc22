/*
 * Checks the Port and Max Threads texts with ReadWholeNumber, which trims them and takes one to
 * nine digits. Each check then applies its own range and returns an empty text, or the message
 * shown to the user.
 */
#include "window/start_settings.h"

#include <QRegularExpression>

namespace {

// Only plain digits: toInt() alone would take "+5" or leave "1e3" to chance.
bool ReadWholeNumber(const QString& text, qlonglong* value) {
    // At most nine digits keeps the value below one billion, within an int; leading zeros are
    // allowed, so "080" reads as 80.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return false;
    *value = trimmed.toLongLong();
    return true;
}

}  // namespace

QString CheckPort(const QString& text, int* port) {
    qlonglong value = 0;
    if (!ReadWholeNumber(text, &value) || value < 1 || value > 65535)
        return QStringLiteral("The port must be a whole number from 1 to 65535.");
    *port = static_cast<int>(value);
    return {};
}

QString CheckMaxThreads(const QString& text) {
    qlonglong value = 0;
    if (!ReadWholeNumber(text, &value) || value < 1)
        return QStringLiteral("Max Threads must be a whole number of 1 or more.");
    return {};
}
