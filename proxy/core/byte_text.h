#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Byte text: one character per byte, in the Windows-1252 code page, which is
// what requests, the policy lists and the log use. Characters the code page
// cannot hold become '?'.
QByteArray ToByteText(const QString& text);
QString FromByteText(const QByteArray& bytes);

// Lower-cases byte text: ASCII letters and the Windows-1252 capitals.
char LowerByte(char c);
QByteArray LowerBytes(const QByteArray& bytes);

// Whether `text` lower-cased is `lower`, compared in place: header names are
// matched this way at every line of every request.
bool EqualsLower(QByteArrayView text, QByteArrayView lower);
