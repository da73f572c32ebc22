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
    // button and the window's title; `detail`, when there is one, as the
    // box's detailed text.
    virtual void ShowError(QWidget* parent, const QString& message, const QString& detail);

    // Something the user asked for or should know that went as it should (a
    // cancel, a file left unreplaced): the information icon, otherwise as ShowError.
    virtual void ShowInformation(QWidget* parent, const QString& message, const QString& detail);

    // An output would replace an existing file other than the source; true
    // replaces it.
    virtual bool ConfirmReplace(QWidget* parent, const QString& path);

    // A file picker starting in `folder`: an Open dialog for existing files
    // when `existing`, otherwise a Save dialog (no overwrite prompt, the file
    // need not exist). The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> PickFile(QWidget* parent, const QString& title,
                                            const QString& folder, bool existing);
};

// The box that ShowError (critical) or ShowInformation shows.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, bool error, const QString& message,
                                            const QString& detail);

}  // namespace cryptor
