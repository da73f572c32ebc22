#pragma once

#include <QString>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace cryptor {

// Every modal question the encryption window asks goes through here, so that
// tests can answer in place of the user. The default answers with real dialogs.
class WindowPrompts {
public:
    virtual ~WindowPrompts();

    // A failed operation: the message with the critical-error icon, an OK
    // button and the window's title.
    virtual void ShowError(QWidget* parent, const QString& message);

    // An output would replace an existing file other than the source; true
    // replaces it.
    virtual bool ConfirmReplace(QWidget* parent, const QString& path);

    // The save-style file picker (no overwrite prompt, the file need not exist),
    // starting in `folder`. The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> PickFile(QWidget* parent, const QString& title, const QString& folder);
};

// The box that ShowError shows: critical-error icon, OK, the window's title.
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& message);

}  // namespace cryptor
