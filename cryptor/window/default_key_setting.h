#pragma once

#include <QString>

namespace cryptor {

// The key the key box shows at start: the `DefaultKey` setting of the
// program's settings (organisation "Corvane", application "cryptor"). On the
// first run the setting is created with its factory value, so that users can
// find and change it.
QString DefaultKeySetting();

}  // namespace cryptor
