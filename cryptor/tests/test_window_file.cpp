// "File Crypto" through the window: the file boxes after success, failures in
// the message box, the question before replacing another file, Cancel and
// closing the window in the middle of a long operation.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <random>

#include "core/file_crypto.h"
#include "window/progress_box.h"
#include "window_fixture.h"

namespace cryptor::testing {
namespace {

class WindowFile : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        Edit("txtKey")->setText("Sturdy key 9");
    }

    QString PathOf(const QString& name) const { return dir_.filePath(name); }

    QByteArray Write(const QString& name, const QByteArray& bytes) {
        QFile file(PathOf(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return bytes;
    }
    QByteArray Read(const QString& name) const {
        QFile file(PathOf(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList Files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Text-like content that compresses, with enough variety to take a while.
    static QByteArray Sample(int size) {
        std::mt19937 random(7);
        QByteArray bytes;
        bytes.reserve(size);
        const char* words[] = {"alpha ", "beta ", "gamma\n", "delta ", "epsilon ", "zeta\t", "eta ", "theta\n"};
        while (bytes.size() < size) bytes += words[random() % 8];
        bytes.truncate(size);
        return bytes;
    }

    void Crypt(const QString& source, const QString& target) {
        Edit("txtSource")->setText(source);
        Edit("txtTarget")->setText(target);
        Button("cmdCrypto")->click();
    }

    bool BarShows() {
        auto box = Control<ProgressBox>("picProgress");
        return box->Picture().pixelColor(0, 0) == box->BarColour();
    }

    QTemporaryDir dir_;
};

TEST_F(WindowFile, InPlaceRoundTripFollowsTheFileInBothBoxes) {
    const QByteArray original = Write("note.TXT", Sample(200000));

    Crypt(PathOf("note.TXT"), PathOf("note.TXT"));
    EXPECT_EQ(Edit("txtSource")->text(), PathOf("note.exe"));
    // The target box already names what decrypting it back would write: the
    // stored extension, read from the file's head with the key.
    EXPECT_EQ(Edit("txtTarget")->text(), PathOf("note.txt"));
    EXPECT_EQ(Files(), QStringList{"note.exe"});

    Button("cmdCrypto")->click();
    EXPECT_EQ(Edit("txtSource")->text(), PathOf("note.txt"));
    EXPECT_EQ(Edit("txtTarget")->text(), PathOf("note.exe"));
    EXPECT_EQ(Files(), QStringList{"note.txt"});
    EXPECT_EQ(Read("note.txt"), original);
    EXPECT_TRUE(prompts_->errors.empty());
    EXPECT_EQ(ButtonStates(), IdleStates());
}

TEST_F(WindowFile, SeparateTargetChangesOnlyTheTargetBox) {
    Write("a.txt", "some plain words");
    Crypt(PathOf("a.txt"), PathOf("b.txt"));
    EXPECT_EQ(Edit("txtSource")->text(), PathOf("a.txt"));
    EXPECT_EQ(Edit("txtTarget")->text(), PathOf("b.exe"));
    EXPECT_EQ(Files(), (QStringList{"a.txt", "b.exe"}));
    EXPECT_TRUE(prompts_->errors.empty());
}

struct FailureCase {
    const char* what;
    const char* key;
    const char* sourceName;
    QByteArray sourceBytes;  // not written when empty and `create` is false
    bool create;
    const char* message;
    const char* detail = "";  // the box's detailed text
};

class WindowFileFailures : public WindowFile, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WindowFileFailures, ShowTheMessageAndKeepTheBoxes) {
    const FailureCase& c = GetParam();
    Edit("txtKey")->setText(c.key);
    if (c.create) Write(c.sourceName, c.sourceBytes);
    const QStringList before = Files();

    Crypt(PathOf(c.sourceName), PathOf("out.bin"));

    EXPECT_EQ(prompts_->errors, std::vector<QString>{QString::fromLatin1(c.message)});
    EXPECT_EQ(prompts_->errorDetails, std::vector<QString>{QString::fromLatin1(c.detail)});
    EXPECT_EQ(Edit("txtSource")->text(), PathOf(c.sourceName));
    EXPECT_EQ(Edit("txtTarget")->text(), PathOf("out.bin"));
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(ButtonStates(), IdleStates());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WindowFileFailures,
    ::testing::Values(
        FailureCase{"refused key", "abab", "a.txt", "words", true, "Key too small/is repeating (Error 3)",
                    kKeyRuleDetail},
        FailureCase{"missing source", "Sturdy key 9", "none.txt", {}, false, "Source file not found (Error 4)"},
        FailureCase{"empty source", "Sturdy key 9", "empty.txt", {}, true, "Cannot process empty file (Error 6)"},
        FailureCase{"named like an encrypted file", "Sturdy key 9", "fake.EXE", "not encrypted", true,
                    "Crypto file version unknown/contains errors (Error 20)"}));

TEST_F(WindowFile, AsksBeforeReplacingAnotherFile) {
    Write("a.txt", "fresh content");
    const QByteArray old = Write("b.exe", "an older file of the user's");

    // No: the older file stays as it was, which the user is told as
    // information, not as an error.
    prompts_->replaceAnswer = false;
    Crypt(PathOf("a.txt"), PathOf("b.txt"));
    EXPECT_EQ(prompts_->replaceQuestions, std::vector<QString>{PathOf("b.exe")});
    EXPECT_EQ(Read("b.exe"), old);
    EXPECT_TRUE(prompts_->errors.empty());
    ASSERT_EQ(prompts_->notices.size(), 1u);
    EXPECT_TRUE(prompts_->notices[0].contains("was not replaced")) << prompts_->notices[0].toStdString();
    EXPECT_EQ(Edit("txtTarget")->text(), PathOf("b.txt"));
    EXPECT_EQ(Files(), (QStringList{"a.txt", "b.exe"}));

    // Yes: replaced by the new encrypted file.
    prompts_->replaceAnswer = true;
    Crypt(PathOf("a.txt"), PathOf("b.txt"));
    EXPECT_EQ(prompts_->replaceQuestions.size(), 2u);
    EXPECT_TRUE(Read("b.exe").startsWith(QByteArray(FileVersion.data(), static_cast<int>(FileVersion.size()))));
    EXPECT_TRUE(prompts_->errors.empty());
    EXPECT_EQ(prompts_->notices.size(), 1u);
    EXPECT_EQ(Edit("txtTarget")->text(), PathOf("b.exe"));
}

// Cancel in the middle of a long operation, clicked from inside it once the
// bar has moved: the window handles events while the operation runs.
struct CancelCase {
    const char* what;
    const char* cancelButton;
    bool decrypt;
    const char* message;
};

class WindowFileCancel : public WindowFile, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(WindowFileCancel, StopsWithNothingWritten) {
    const CancelCase& c = GetParam();
    const QByteArray original = Write("big.txt", Sample(6 << 20));
    QString source = PathOf("big.txt");
    if (c.decrypt) {
        Crypt(source, source);
        ASSERT_TRUE(prompts_->errors.empty());
        source = PathOf("big.exe");
    }
    const QStringList before = Files();
    const QByteArray sourceBytes = Read(QFileInfo(source).fileName());

    window_->SetEventInterval(0);
    std::vector<bool> during;
    bool barMoved = false;
    QTimer* watcher = EveryEventPass(window_.get(), [&] {
        if (!window_->IsBusy()) return false;
        if (!BarShows()) return false;
        barMoved = true;
        during = ButtonStates();
        Button(c.cancelButton)->click();
        return true;
    });
    Crypt(source, source);
    watcher->stop();

    EXPECT_TRUE(barMoved);
    EXPECT_EQ(during, BusyStates());
    // A cancel the user asked for is information, not an error.
    EXPECT_TRUE(prompts_->errors.empty());
    EXPECT_EQ(prompts_->notices, std::vector<QString>{c.message});
    EXPECT_EQ(Files(), before);  // no output, no temporary file
    EXPECT_EQ(Read(QFileInfo(source).fileName()), sourceBytes);
    EXPECT_EQ(Edit("txtSource")->text(), source);
    EXPECT_EQ(Edit("txtTarget")->text(), source);
    EXPECT_EQ(ButtonStates(), IdleStates());
    EXPECT_FALSE(BarShows());
}

INSTANTIATE_TEST_SUITE_P(Cancels, WindowFileCancel,
                         ::testing::Values(CancelCase{"file frame, encrypting", "cmdCancelFile", false,
                                                      "Encoding has been aborted by user"},
                                           CancelCase{"text frame, encrypting", "cmdCancelText", false,
                                                      "Encoding has been aborted by user"},
                                           CancelCase{"file frame, decrypting", "cmdCancelFile", true,
                                                      "Decoding has been aborted by user"}));

TEST_F(WindowFile, ClosingDuringAnOperationCancelsItAndThenCloses) {
    Write("big.txt", Sample(6 << 20));
    const QStringList before = Files();
    window_->SetEventInterval(0);
    bool stayedOpenWhileRunning = false;
    QTimer* watcher = EveryEventPass(window_.get(), [&] {
        if (!window_->IsBusy() || !BarShows()) return false;
        window_->close();
        stayedOpenWhileRunning = window_->isVisible();
        return true;
    });
    Crypt(PathOf("big.txt"), PathOf("big.txt"));
    watcher->stop();

    EXPECT_TRUE(stayedOpenWhileRunning);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(prompts_->errors.empty());  // the user asked to close, not to hear about the cancel
    EXPECT_EQ(Files(), before);
}

TEST_F(WindowFile, LockedButtonsStartNothingWhileRunning) {
    Write("big.txt", Sample(2 << 20));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Edit("txtSource")->setText(PathOf("big.txt"));
    Edit("txtTarget")->setText(PathOf("other.txt"));
    Button("cmdCrypto")->setFocus();

    window_->SetEventInterval(0);
    bool clicked = false;
    QWidget* focusDuring = nullptr;
    QTimer* watcher = EveryEventPass(window_.get(), [&] {
        if (!window_->IsBusy()) return false;
        // The focus leaves the disabled button for Cancel, not for the key box
        // where a key press would overwrite the key.
        focusDuring = QApplication::focusWidget();
        // A second start while the first runs would re-key the one cipher stream.
        Button("cmdCrypto")->click();
        Button("cmdText")->click();
        clicked = true;
        return true;
    });
    QTest::keyClick(Button("cmdCrypto"), Qt::Key_Space);
    watcher->stop();

    EXPECT_TRUE(clicked);
    EXPECT_EQ(focusDuring, Button("cmdCancelFile"));
    EXPECT_EQ(QApplication::focusWidget(), Button("cmdCrypto"));
    EXPECT_TRUE(prompts_->errors.empty());
    EXPECT_EQ(Files(), (QStringList{"big.txt", "other.exe"}));
}

}  // namespace
}  // namespace cryptor::testing
