#pragma once

class QAction;
class QLineEdit;
class QString;

namespace cryptor {

// Hides what is typed into `field` and adds an eye button at its right end
// that shows and hides it again. `what` names the secret in the button's tool
// tip ("key", "PCC"). Returns the button's checkable action (checked = shown).
QAction* MakeSecretField(QLineEdit* field, const QString& what);

}  // namespace cryptor
