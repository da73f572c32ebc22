#pragma once

#include <QString>

namespace cryptor {

// The caption of the encryption window and of every message it shows.
inline const QString kWindowTitle = QStringLiteral("Corvane - Encryption");

}  // namespace cryptor
