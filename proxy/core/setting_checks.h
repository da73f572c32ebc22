#pragma once

#include <QList>
#include <QString>

// The two numbers Start reads, checked the same way for the window's boxes and
// for `--headless`. Each check returns an empty text when the setting is
// usable, else the message the user is shown.

// The "Port:" text: a whole decimal number from 1 to 65535 (0 too when
// `allowAny`: a free port, for `--port 0`), blanks around it allowed.
QString CheckPort(const QString& text, int* port, bool allowAny = false);

// The "Max Threads:" text: a whole decimal number from 1 to 32768 (slot numbers
// are 16-bit). The proxy serves one connection fewer than this at once, but
// never fewer than one.
QString CheckMaxThreads(const QString& text, int* threads = nullptr);

// The CONNECT ports setting: port numbers separated by commas (blanks allowed),
// at least one. An empty list would shut every tunnel, which a user would
// rather do by refusing the proxy for HTTPS.
QString CheckConnectPorts(const QString& text, QList<int>* ports);

// The list as the setting writes it: "443, 8443".
QString ConnectPortsText(const QList<int>& ports);
