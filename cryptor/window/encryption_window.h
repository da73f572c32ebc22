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

// The encryption window: a key frame, a text frame, a file frame, the
// progress strip and a status line. The buttons hand the boxes' texts to the
// text and file operations of the core and show what they report; the window
// itself only locks and unlocks its buttons, shows messages, forecasts the
// output's name and feeds pointer moves into the entropy pool. Controls carry
// their original names as object names (docs/cryptor-widget-names.md).
class EncryptionWindow : public QWidget {
    Q_OBJECT
public:
    // `prompts` answers the window's dialogs; real dialogs when null.
    explicit EncryptionWindow(std::unique_ptr<WindowPrompts> prompts = nullptr,
                              QWidget* parent = nullptr);
    ~EncryptionWindow() override;

    // The folder the next file picker starts in; empty until a file was picked.
    const QString& LastFolder() const { return lastFolder_; }
    // How often, at most, a running operation lets the window handle events
    // (EventPump). Tests that watch an operation's progress use 0.
    void SetEventInterval(int milliseconds) { pump_.SetInterval(milliseconds); }
    // True from the start of an operation until it has returned.
    bool IsBusy() const { return busy_; }
    // What pointer movement over the window has gathered for random prefixes.
    const EntropyPool& Entropy() const { return entropyPool_; }
    // Makes `path` the source, as the picker and a dropped file do: the
    // target follows it (working in place).
    void ChooseSource(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGroupBox* createKeyFrame();
    QGroupBox* createTextFrame();
    QGroupBox* createFileFrame();
    QPushButton* createButton(QWidget* frame, const char* name, const QString& caption,
                              QRect twips);
    QLineEdit* createLineEdit(QWidget* frame, const char* name, QRect twips);
    QLabel* createLabel(QWidget* frame, const char* name, const QString& caption, QRect twips);

    void cryptText();
    void cryptFile();
    void cancelOperation();
    void pickSource();
    void pickTarget();
    void keyChanged();
    // Shows in the target box the name the file operation would write.
    void refreshTarget();
    // The line under the frames before an operation: what File Crypto will do.
    void showPlan();

    void LockControls();
    void UnlockControls();
    // The operation's end: a message for a failure or a cancel, the status
    // line for a success, or the pending close.
    void ReportOutcome(const Outcome& outcome, const QString& success);
    void SetBusyPointer(bool busy);
    // Picks a file with `title`; false when the user cancelled.
    bool PickFile(const QString& title, bool existing, QString* path);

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
    bool replaceDeclined_ = false;  // the user answered No to "replace?" in this operation
    // The target follows the source (the picker, a typed or dropped source):
    // the file operation works in place and deletes the source once done.
    bool inPlace_ = false;
    QString planFor_;                // the source and target the status line last spoke of
    QPointer<QWidget> focusBefore_;  // where the focus was when the operation started

    QWidget* page_ = nullptr;  // everything below the title bar, scrolled when the screen is small
    QGroupBox* keyFrame_ = nullptr;   // Frame0
    QGroupBox* fileFrame_ = nullptr;  // Frame1
    QGroupBox* textFrame_ = nullptr;  // Frame2
    QLineEdit* keyBox = nullptr;
    QLineEdit* pccBox = nullptr;
    QLabel* keyQualityLabel = nullptr;
    QLabel* defaultKeyNote = nullptr;
    QPlainTextEdit* textBox = nullptr;
    QPushButton* textCancelButton = nullptr;
    QPushButton* textCryptButton = nullptr;
    QLineEdit* sourceBox = nullptr;
    QPushButton* sourcePickButton = nullptr;
    QLineEdit* targetBox = nullptr;
    QPushButton* targetPickButton = nullptr;
    QPushButton* fileCancelButton = nullptr;
    QPushButton* fileCryptButton = nullptr;
    ProgressBox* progressBox = nullptr;
    QLabel* statusLine = nullptr;
};

}  // namespace cryptor
