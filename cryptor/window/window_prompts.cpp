/*
 * Gives the default WindowPrompts real modal Qt dialogs: messages come from MakeMessageBox, a
 * replace question is a Yes/No box, and files are chosen with Open or Save dialogs. Each call
 * blocks until the user answers, and the answer is handed back as a plain value.
 */
#include "window/window_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

#include "window/window_title.h"

namespace cryptor {

WindowPrompts::~WindowPrompts() = default;

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, bool error, const QString& message,
                                            const QString& detail) {
    auto box =
        std::make_unique<QMessageBox>(error ? QMessageBox::Critical : QMessageBox::Information,
                                      kWindowTitle, message, QMessageBox::Ok, parent);
    // Detailed text is set only when there is some, so a box without detail has no details button.
    if (!detail.isEmpty())
        box->setDetailedText(detail);
    return box;
}

void WindowPrompts::ShowError(QWidget* parent, const QString& message, const QString& detail) {
    // The box is owned by the unique_ptr and destroyed once exec() returns and the call ends.
    MakeMessageBox(parent, true, message, detail)->exec();
}

void WindowPrompts::ShowInformation(QWidget* parent, const QString& message,
                                    const QString& detail) {
    MakeMessageBox(parent, false, message, detail)->exec();
}

bool WindowPrompts::ConfirmReplace(QWidget* parent, const QString& path) {
    // No is the default button, so pressing Enter keeps the existing file.
    const auto answer = QMessageBox::question(
        parent, kWindowTitle,
        QStringLiteral("The file \"%1\" already exists.\nDo you want to replace it?").arg(path),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

std::optional<QString> WindowPrompts::PickFile(QWidget* parent, const QString& title,
                                               const QString& folder, bool existing) {
    // "*" rather than "*.*": on this system "*.*" would hide every file whose
    // name has no dot.
    const QString filter = QStringLiteral("All Files (*)");
    // The Save dialog is told not to ask about an existing file, so choosing one is not questioned
    // here.
    const QString path = existing
                             ? QFileDialog::getOpenFileName(parent, title, folder, filter)
                             : QFileDialog::getSaveFileName(parent, title, folder, filter, nullptr,
                                                            QFileDialog::DontConfirmOverwrite);
    // The dialogs return an empty path on cancel, which becomes nullopt.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

}  // namespace cryptor
