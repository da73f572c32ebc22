/*
 * Reads the starting key from the program's QSettings, first storing the factory value when the
 * setting is absent.
 */
#include "window/default_key_setting.h"

#include <QSettings>

namespace cryptor {

QString DefaultKeySetting() {
    QSettings settings(QStringLiteral("Corvane"), QStringLiteral("cryptor"));
    const QString name = QStringLiteral("DefaultKey");
    if (!settings.contains(name)) settings.setValue(name, QStringLiteral("qt2719"));
    return settings.value(name).toString();
}

}  // namespace cryptor
