#pragma once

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
