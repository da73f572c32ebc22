#pragma once

#include <QString>

// The program's title: the window's caption (with a state suffix while it has
// been started) and the title of every message box.
inline const QString kWindowTitle = QStringLiteral("Corvane - Ombrix");
