#include "window/window_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

#include "window/window_title.h"

namespace cryptor {

WindowPrompts::~WindowPrompts() = default;

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& message) {
    return std::make_unique<QMessageBox>(QMessageBox::Critical, kWindowTitle, message, QMessageBox::Ok, parent);
}

void WindowPrompts::ShowError(QWidget* parent, const QString& message) { MakeErrorBox(parent, message)->exec(); }

bool WindowPrompts::ConfirmReplace(QWidget* parent, const QString& path) {
    const auto answer = QMessageBox::question(
        parent, kWindowTitle,
        QStringLiteral("The file \"%1\" already exists.\nDo you want to replace it?").arg(path),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

std::optional<QString> WindowPrompts::PickFile(QWidget* parent, const QString& title, const QString& folder) {
    // "*" rather than "*.*": on this system "*.*" would hide every file whose
    // name has no dot.
    const QString path = QFileDialog::getSaveFileName(parent, title, folder, QStringLiteral("All Files (*)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace cryptor
