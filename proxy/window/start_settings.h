#pragma once

#include <QString>

// The settings Start reads from the window's text boxes. Each check returns an
// empty text when the setting is usable, else the message the user is shown.

// The "Port:" text: a whole decimal number from 1 to 65535, blanks around it allowed.
QString CheckPort(const QString& text, int* port);

// The "Max Threads:" text: a whole decimal number from 1 up. The proxy serves one
// connection fewer than this at once, but never fewer than one.
QString CheckMaxThreads(const QString& text);
