#pragma once

// Shared by the encryption window's suites: settings kept away from the
// user's own, scripted answers in place of the window's dialogs, and a window
// to drive through its controls.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <ostream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "window/encryption_window.h"
#include "window/window_prompts.h"

QT_BEGIN_NAMESPACE
// Failures print texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace cryptor::testing {

// Records what the window asks and answers from a script.
struct ScriptedPrompts : WindowPrompts {
    std::vector<QString> errors;
    std::vector<QString> errorDetails;  // the detailed text of each error box
    std::vector<QString> notices;       // information boxes: cancels, files left unreplaced
    std::vector<QString> replaceQuestions;
    bool replaceAnswer = false;
    struct Pick {
        QString title;
        QString folder;
        bool existing;
    };
    std::vector<Pick> picks;
    std::deque<QString> pickAnswers;  // a null QString: the user cancels

    void ShowError(QWidget*, const QString& message, const QString& detail) override {
        errors.push_back(message);
        errorDetails.push_back(detail);
    }
    void ShowInformation(QWidget*, const QString& message, const QString&) override { notices.push_back(message); }
    bool ConfirmReplace(QWidget*, const QString& path) override {
        replaceQuestions.push_back(path);
        return replaceAnswer;
    }
    std::optional<QString> PickFile(QWidget*, const QString& title, const QString& folder, bool existing) override {
        picks.push_back({title, folder, existing});
        if (pickAnswers.empty()) return std::nullopt;
        const QString answer = pickAnswers.front();
        pickAnswers.pop_front();
        if (answer.isNull()) return std::nullopt;
        return answer;
    }
};

class WindowTest : public ::testing::Test {
protected:
    // Every QSettings of the suite reads and writes a throw-away folder.
    static void SetUpTestSuite() {
        settingsDir_ = new QTemporaryDir;
        ASSERT_TRUE(settingsDir_->isValid());
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, settingsDir_->path());
    }
    static void TearDownTestSuite() {
        delete settingsDir_;
        settingsDir_ = nullptr;
    }

    void SetUp() override { CreateWindow(); }

    void CreateWindow() {
        auto prompts = std::make_unique<ScriptedPrompts>();
        prompts_ = prompts.get();
        window_ = std::make_unique<EncryptionWindow>(std::move(prompts));
        window_->show();
    }

    template <typename T = QWidget>
    T* Control(const char* name) {
        T* control = window_->findChild<T*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QLineEdit* Edit(const char* name) { return Control<QLineEdit>(name); }
    QAbstractButton* Button(const char* name) { return Control<QAbstractButton>(name); }
    QPlainTextEdit* TextBox() { return Control<QPlainTextEdit>("txtBox"); }

    // Which of the six buttons are enabled, in the order
    // cmdText, cmdCancelText, cmdSource, cmdTarget, cmdCancelFile, cmdCrypto.
    std::vector<bool> ButtonStates() {
        std::vector<bool> states;
        for (const char* name : {"cmdText", "cmdCancelText", "cmdSource", "cmdTarget", "cmdCancelFile", "cmdCrypto"})
            states.push_back(Button(name)->isEnabled());
        return states;
    }
    static std::vector<bool> IdleStates() { return {true, false, true, true, false, true}; }
    static std::vector<bool> BusyStates() { return {false, true, false, false, true, false}; }

    // Runs `step` at every pass of the event loop until it returns true, also
    // from inside a running operation (whose poll points let events run).
    // The timer stops itself; the caller waits for the operation.
    static QTimer* EveryEventPass(QObject* owner, std::function<bool()> step) {
        auto timer = new QTimer(owner);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
            if (step()) timer->stop();
        });
        timer->start();
        return timer;
    }

    // The window's entropy pool, oldest byte first.
    const std::string& Pool() const { return window_->Entropy().Bytes(); }

    std::unique_ptr<EncryptionWindow> window_;
    ScriptedPrompts* prompts_ = nullptr;
    static inline QTemporaryDir* settingsDir_ = nullptr;
};

}  // namespace cryptor::testing
