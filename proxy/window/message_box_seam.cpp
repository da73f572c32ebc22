#include "window/message_box_seam.h"

#include "window/window_title.h"

std::unique_ptr<QMessageBox> MessageBoxSeam::build(Kind kind, QWidget* parent,
                                                   const QString& text) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(kWindowTitle);
    // The texts separate their lines with CR LF; a label breaks lines at LF only.
    QString shown = text;
    box->setText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (kind == Kind::Error) {
        box->setIcon(QMessageBox::Critical);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
    } else {
        box->setIcon(QMessageBox::Question);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
    }
    return box;
}

void MessageBoxSeam::showError(QWidget* parent, const QString& text) {
    build(Kind::Error, parent, text)->exec();
}

bool MessageBoxSeam::askYesNo(QWidget* parent, const QString& text) {
    return build(Kind::Question, parent, text)->exec() == QMessageBox::Yes;
}
