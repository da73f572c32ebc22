#pragma once
// The meter's number formats. Separators follow the given locale (the
// system's in the window, a fixed one in tests).
#include <QLocale>
#include <QString>
#include <QtGlobal>

// Totals: digits grouped by three, no leading zeros; 0 gives an empty text.
QString FormatTotals(qint64 value, const QLocale& locale = QLocale::system());
// Shortest general form with at most significantDigits significant digits,
// no grouping ("12.345", "0", "1.234568E+07" when the digits do not suffice).
QString FormatGeneral(double value, int significantDigits, const QLocale& locale = QLocale::system());
// Rates: double precision, up to 15 significant digits.
QString FormatRate(double kilobytesPerSecond, const QLocale& locale = QLocale::system());
// Records: single precision, up to 7 significant digits.
QString FormatRecord(float kilobytesPerSecond, const QLocale& locale = QLocale::system());
// The tray icon's tooltip: both totals in the totals form, one per line.
QString TrayTipText(qint64 bytesReceived, qint64 bytesSent, const QLocale& locale = QLocale::system());
