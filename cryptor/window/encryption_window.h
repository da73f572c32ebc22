#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "core/cipher.h"
#include "core/operation_status.h"
#include "window/event_pump.h"
#include "window/window_prompts.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace cryptor {

class MouseEntropyFeed;
class ProgressBox;

// The encryption window: a key frame, a text frame, a file frame and the
// progress strip. The buttons hand the boxes' texts to the text and file
// operations of the core and show what they report; the window itself only
// locks and unlocks its buttons, shows messages and feeds pointer moves into
// the entropy pool. Controls carry their designed names as object names.
class Encode : public QWidget {
    Q_OBJECT
public:
    // `prompts` answers the window's dialogs; real dialogs when null.
    explicit Encode(std::unique_ptr<WindowPrompts> prompts = nullptr, QWidget* parent = nullptr);
    ~Encode() override;

    // The folder the next file picker starts in; empty until a file was picked.
    const QString& LastFolder() const { return lastFolder_; }
    // How often, at most, a running operation lets the window handle events
    // (EventPump). Tests that watch an operation's progress use 0.
    void SetEventInterval(int milliseconds) { pump_.SetInterval(milliseconds); }
    // True from the start of an operation until it has returned.
    bool IsBusy() const { return busy_; }
    // What pointer movement over the window has gathered for random prefixes.
    const EntropyPool& Entropy() const { return entropyPool_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QGroupBox* createKeyFrame();
    QGroupBox* createTextFrame();
    QGroupBox* createFileFrame();
    QPushButton* createButton(QWidget* frame, const char* name, const QString& caption, QRect twips);
    QLineEdit* createLineEdit(QWidget* frame, const char* name, QRect twips);
    QLabel* createLabel(QWidget* frame, const char* name, const QString& caption, QRect twips);

    void cmdText_Click();
    void cmdCrypto_Click();
    void cmdCancel_Click();
    void cmdSource_Click();
    void cmdTarget_Click();
    void txtKey_Change();

    void LockControls();
    void UnlockControls();
    // The operation's end: the message for a failure, or the pending close.
    void ReportFailure(const Outcome& outcome);
    void SetBusyPointer(bool busy);
    // Picks a file with `title`; false when the user cancelled.
    bool PickFile(const QString& title, QString* path);

    std::unique_ptr<WindowPrompts> prompts_;
    EntropyPool entropyPool_;
    MouseEntropyFeed* entropy_ = nullptr;
    EventPump pump_;
    // The running operation's context (progress, cancel, replace question); null when idle.
    std::unique_ptr<OperationContext> operation_;
    QString lastFolder_;
    bool busy_ = false;
    bool busyPointer_ = false;
    bool closeRequested_ = false;
    QPointer<QWidget> focusBefore_;  // where the focus was when the operation started

    QGroupBox* frameKey_ = nullptr;   // Frame(0)
    QGroupBox* frameFile_ = nullptr;  // Frame(1)
    QGroupBox* frameText_ = nullptr;  // Frame(2)
    QLineEdit* txtKey = nullptr;
    QLineEdit* txtPCC = nullptr;
    QLabel* lblKeyQuality = nullptr;
    QPlainTextEdit* txtBox = nullptr;
    QPushButton* cmdCancelText = nullptr;
    QPushButton* cmdText = nullptr;
    QLineEdit* txtSource = nullptr;
    QPushButton* cmdSource = nullptr;
    QLineEdit* txtTarget = nullptr;
    QPushButton* cmdTarget = nullptr;
    QPushButton* cmdCancelFile = nullptr;
    QPushButton* cmdCrypto = nullptr;
    ProgressBox* picProgress = nullptr;
};

}  // namespace cryptor
