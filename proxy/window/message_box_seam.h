#pragma once

#include <QMessageBox>

#include <memory>

#include "window/message_seam.h"

// The seam as the user meets it: modal message boxes titled with the program's
// name. build() makes the box without showing it, so its look can be checked.
class MessageBoxSeam : public MessageSeam {
public:
    enum class Kind { Error, Question };

    static std::unique_ptr<QMessageBox> build(Kind kind, QWidget* parent, const QString& text,
                                              const QString& detail = QString());

    void showError(QWidget* parent, const QString& text, const QString& detail) override;
    bool askYesNo(QWidget* parent, const QString& text) override;
};
