/*
 * Turns the meter's numbers into text for a locale. Totals are grouped by hand from the decimal
 * digits of their magnitude, with the locale's sign in front. Rates and records go through
 * std::to_chars in general form, and only the decimal point and the exponent letter are replaced
 * afterwards.
 */
#include "number_format.h"

#include <charconv>
#include <string>

QString FormatTotals(qint64 value, const QLocale& locale) {
    if (value == 0)
        return {};
    // Takes the magnitude without signed overflow: -(value + 1) stays in range even for the lowest
    // qint64, and the added 1ULL makes the sum unsigned; for -5 this gives 4 + 1 = 5.
    const std::string digits = std::to_string(value < 0 ? -(value + 1) + 1ULL : static_cast<unsigned long long>(value));
    const QString separator = locale.groupSeparator();
    QString text;
    if (value < 0)
        text += locale.negativeSign();
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before digit i when the digits left, i included, are a multiple of
        // three: "1234567" has 7 digits, so separators come before i = 1 and i = 4, giving
        // 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += separator;
        text += QLatin1Char(digits[i]);
    }
    return text;
}

QString FormatGeneral(double value, int significantDigits, const QLocale& locale) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, significantDigits);
    QString text;
    for (const char* c = buffer; c != result.ptr; ++c) {
        switch (*c) {
        case '.': text += locale.decimalPoint(); break;
        case 'e': text += QLatin1Char('E'); break;
        default: text += QLatin1Char(*c); break;
        }
    }
    return text;
}

QString FormatRate(double kilobytesPerSecond, const QLocale& locale) {
    return FormatGeneral(kilobytesPerSecond, 15, locale);
}

QString FormatRecord(float kilobytesPerSecond, const QLocale& locale) {
    return FormatGeneral(static_cast<double>(kilobytesPerSecond), 7, locale);
}

QString TrayTipText(qint64 bytesReceived, qint64 bytesSent, const QLocale& locale) {
    // The line break is the desktop's; the whole text is kept, since a tip cut
    // to a fixed width would show a total with digits missing.
    return QStringLiteral("Bytes received: ") + FormatTotals(bytesReceived, locale) + QLatin1Char('\n') +
           QStringLiteral(" Bytes sent: ") + FormatTotals(bytesSent, locale);
}
