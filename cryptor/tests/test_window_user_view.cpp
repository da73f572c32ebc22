// What a user sees and can do around the operations: the names in the target
// box, the status line, the wrong-key message, drops and the keyboard.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>

#include "core/file_crypto.h"
#include "window/status_text.h"
#include "window_fixture.h"

namespace cryptor::testing {
namespace {

class WindowUserView : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        Edit("txtKey")->setText("Sturdy key 9");
    }
    QString PathOf(const QString& name) const { return dir_.filePath(name); }
    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(PathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList Files() const { return QDir(dir_.path()).entryList(QDir::Files, QDir::Name); }
    QString Status() { return Control<QLabel>("statusLine")->text(); }

    QTemporaryDir dir_;
};

TEST_F(WindowUserView, TheTargetBoxNamesWhatWillBeWritten) {
    Write("note.txt", "plain words for the note");
    // A source typed by hand fills the target as the picker does.
    Edit("txtSource")->setFocus();
    QTest::keyClicks(Edit("txtSource"), PathOf("note.txt"));
    EXPECT_EQ(Edit("txtTarget")->text(), PathOf("note.exe"));
    EXPECT_EQ(Status(), "File Crypto writes note.exe, then deletes note.txt.");

    // A target typed as big200.enc becomes what will really be written.
    Edit("txtTarget")->clear();
    Edit("txtTarget")->setFocus();
    QTest::keyClicks(Edit("txtTarget"), PathOf("big200.enc"));
    QTest::keyClick(Edit("txtTarget"), Qt::Key_Return);  // Enter in the file frame runs File Crypto
    EXPECT_EQ(Files(), (QStringList{"big200.exe", "note.txt"}));
    EXPECT_TRUE(Status().startsWith("Encrypted to big200.exe, ")) << Status().toStdString();

    // An encrypted source: the extension stored in its head, read with the key.
    window_->ChooseSource(PathOf("big200.exe"));
    EXPECT_EQ(Edit("txtTarget")->text(), PathOf("big200.txt"));
    // Another key cannot read it: the box keeps the name as it stands.
    Edit("txtKey")->setText("Another key 5");
    EXPECT_EQ(Edit("txtTarget")->text(), PathOf("big200.exe"));
}

TEST_F(WindowUserView, AWrongKeyOnAFileSaysSoInTheDetails) {
    Write("plan.md", QByteArray(3000, 'p'));
    window_->ChooseSource(PathOf("plan.md"));
    Button("cmdCrypto")->click();
    ASSERT_EQ(Files(), QStringList{"plan.exe"});
    // Many keys, since a wrong key used to read as a damaged file for some.
    for (const char* key :
         {"Wrong key 1", "Wrong key 2", "Wrong key 3", "Wrong key 4", "Wrong key 5"}) {
        Edit("txtKey")->setText(key);
        Button("cmdCrypto")->click();
    }
    EXPECT_EQ(prompts_->errors, std::vector<QString>(5, "Failed decoding the file (Error 23)"));
    EXPECT_EQ(prompts_->errorDetails,
              std::vector<QString>(5, QString::fromLatin1(kWrongKeyDetail)));
    EXPECT_EQ(Files(), QStringList{"plan.exe"});
    EXPECT_TRUE(Status().isEmpty());
}

TEST_F(WindowUserView, ADroppedFileBecomesTheSource) {
    Write("photo.jpg", "not really a photo");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(PathOf("photo.jpg"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &drop);
    EXPECT_EQ(Edit("txtSource")->text(), PathOf("photo.jpg"));
    EXPECT_EQ(Edit("txtTarget")->text(), PathOf("photo.exe"));
    // The source box itself passes drops on to the window.
    EXPECT_FALSE(Edit("txtSource")->acceptDrops());
}

TEST_F(WindowUserView, Keyboard) {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // Tab leaves the text area; Ctrl+Tab types a tab into it.
    TextBox()->setFocus();
    QTest::keyClick(TextBox(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(TextBox()->toPlainText(), "\t");
    QTest::keyClick(TextBox(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), TextBox());
    EXPECT_EQ(TextBox()->toPlainText(), "\t");

    // The two Cancel buttons answer to different mnemonics.
    EXPECT_NE(QKeySequence::mnemonic(Button("cmdCancelText")->text()),
              QKeySequence::mnemonic(Button("cmdCancelFile")->text()));

    // The eye buttons can be reached from the keyboard and pressed with Space.
    for (const char* name : {"txtKey", "txtPCC"}) {
        QToolButton* eye = nullptr;
        for (QToolButton* button : Edit(name)->findChildren<QToolButton*>())
            if (button->isVisible() && (button->focusPolicy() & Qt::TabFocus)) eye = button;
        ASSERT_NE(eye, nullptr) << name;
        eye->setFocus();
        QTest::keyClick(eye, Qt::Key_Space);
        EXPECT_EQ(Edit(name)->echoMode(), QLineEdit::Normal) << name;
    }
}

TEST_F(WindowUserView, EscapeCancelsTheRunningOperation) {
    QByteArray big;
    while (big.size() < (6 << 20))
        big += "alpha beta gamma delta\n";
    Write("big.txt", big);
    window_->ChooseSource(PathOf("big.txt"));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    window_->SetEventInterval(0);
    QTimer* watcher = EveryEventPass(window_.get(), [&] {
        if (!window_->IsBusy())
            return false;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window_.get(),
                        Qt::Key_Escape);
        return true;
    });
    Button("cmdCrypto")->click();
    watcher->stop();
    EXPECT_EQ(prompts_->notices, std::vector<QString>{"Encoding has been aborted by user"});
    EXPECT_EQ(Files(), QStringList{"big.txt"});
    EXPECT_EQ(Status(), "Cancelled: nothing was written.");
}

TEST(StatusText, SizesAndTimesReadAsPeopleWriteThem) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } const cases[] = {{0, "0 bytes"},           {1, "1 byte"},       {999, "999 bytes"},
                       {1000, "1.0 kB"},         {1234567, "1.2 MB"}, {999960, "1.0 MB"},
                       {5'000'000'000, "5.0 GB"}};
    for (const Case& c : cases)
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(FileStatusText(true, "/home/u/note.exe", 1234567, 312),
              "Encrypted to note.exe, 1.2 MB, 0.3 s");
    EXPECT_EQ(TextStatusText(false, 20, 0), "Decrypted the text, 20 bytes, 0.0 s");
}

}  // namespace
}  // namespace cryptor::testing
