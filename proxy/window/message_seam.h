#pragma once

#include <QString>

class QWidget;

// Every question and message of the window goes through this seam, so that the
// Start/Stop/Exit flows can be driven by tests without a modal dialog. The
// window's own implementation is MessageBoxSeam.
class MessageSeam {
public:
    virtual ~MessageSeam() = default;
    // A failure the user must acknowledge: error icon, one OK button. `detail`,
    // when given, is what the user may unfold: which file, and why.
    virtual void showError(QWidget* parent, const QString& text,
                           const QString& detail = QString()) = 0;
    // A Yes/No question with the question icon; true when the answer is Yes.
    virtual bool askYesNo(QWidget* parent, const QString& text) = 0;
};
