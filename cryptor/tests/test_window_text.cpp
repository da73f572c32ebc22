// "Text Crypto" through the window: the round trip, failures in the message
// box with the text kept, and Cancel from inside a running operation.
#include <QImage>
#include <random>

#include "window/progress_box.h"
#include "window_fixture.h"

namespace cryptor::testing {
namespace {

// The armour lines as the text box gives them back, with plain line feeds.
const QString kHead = "--- BEGIN ENCRYPT MESSAGE ---";
const QString kTail = "--- END OF MESSAGE ---";

class WindowText : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Failure cases marked "@message" are encrypted under this key before the case sets its
        // own key.
        Edit("txtKey")->setText("Sturdy key 9");
    }

    // The click runs the whole operation before it returns. On failure the box is left untouched,
    // so the result equals the input.
    QString Crypt(const QString& text) {
        TextBox()->setPlainText(text);
        Button("cmdText")->click();
        return TextBox()->toPlainText();
    }

    // Lines of varied words, long enough for many poll points.
    static QString LongText(int lines) {
        // The fixed seed gives the same text on every run, so the cancel tests stay repeatable.
        std::mt19937 random(11);
        const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
        QString text;
        for (int i = 0; i < lines; ++i) {
            for (int w = 0; w < 8; ++w) text += QString::fromLatin1(words[random() % 8]) + ' ';
            text += QString::number(i) + '\n';
        }
        return text;
    }

    // The bar's left pixel has the bar colour only once some progress is drawn. Starting an
    // operation draws 0, and only a success draws 100.
    bool BarShows() {
        auto box = Control<ProgressBox>("picProgress");
        return box->Picture().pixelColor(0, 0) == box->BarColour();
    }
};

TEST_F(WindowText, EncryptsAndDecryptsThroughTheButton) {
    Edit("txtPCC")->setText("second secret");
    // Multi-line, with characters beyond ASCII and blanks around it.
    const QString armoured = Crypt("  \nDear reader,\nline two: \u00e9 \u20ac \u0436\n\n");
    EXPECT_TRUE(prompts_->errors.empty());
    EXPECT_TRUE(armoured.startsWith(kHead + "\n\n")) << armoured.toStdString();
    EXPECT_TRUE(armoured.endsWith("\n" + kTail)) << armoured.toStdString();
    // The window stores the lines as blocks, so the box must not hold a stray CR from the CR LF
    // breaks.
    EXPECT_FALSE(armoured.contains('\r'));  // line breaks, not stray characters
    EXPECT_EQ(ButtonStates(), IdleStates());

    // The box now begins with the head, so the same button decrypts.
    Button("cmdText")->click();
    EXPECT_TRUE(prompts_->errors.empty());
    // Blanks and line breaks around the text are not part of the message.
    EXPECT_EQ(TextBox()->toPlainText(), "Dear reader,\nline two: \u00e9 \u20ac \u0436");
}

TEST_F(WindowText, DecryptsAMessagePastedWithWindowsLineBreaksOrIndented) {
    const QString armoured = Crypt("pasted from mail");
    ASSERT_TRUE(armoured.startsWith(kHead));
    // One copy has every LF turned into CR LF; the other has blank lines and spaces around the
    // message. Both must decode.
    for (const QString& pasted : {QString(armoured).replace("\n", "\r\n"), "\n\n   " + armoured + "  \n"}) {
        EXPECT_EQ(Crypt(pasted), "pasted from mail");
        EXPECT_TRUE(prompts_->errors.empty());
    }
}

TEST_F(WindowText, EveryEncryptionDiffersAndEachDecrypts) {
    const QString first = Crypt("same words");
    const QString second = Crypt("same words");
    EXPECT_NE(first, second);
    EXPECT_EQ(Crypt(first), "same words");
    EXPECT_EQ(Crypt(second), "same words");
}

struct FailureCase {
    const char* what;
    const char* key;
    QString text;  // "@message" stands for a message encrypted under "Sturdy key 9"
    const char* message;
    const char* detail = "";  // the box's detailed text
};

class WindowTextFailures : public WindowText, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WindowTextFailures, ShowTheMessageAndKeepTheText) {
    const FailureCase& c = GetParam();
    QString text = c.text;
    // Encrypted before the key box changes, so a wrong key is then tried on a valid message.
    if (text == "@message") text = Crypt("a secret");
    Edit("txtKey")->setText(c.key);

    EXPECT_EQ(Crypt(text), text);
    // Exactly one error box per failure, with its detailed text checked next.
    EXPECT_EQ(prompts_->errors, std::vector<QString>{QString::fromLatin1(c.message)});
    EXPECT_EQ(prompts_->errorDetails, std::vector<QString>{QString::fromLatin1(c.detail)});
    EXPECT_EQ(ButtonStates(), IdleStates());
    EXPECT_FALSE(BarShows());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WindowTextFailures,
    ::testing::Values(
        FailureCase{"only blanks", "Sturdy key 9", " \n\t \n", "Cannot continue without text (Error 1)"},
        FailureCase{"key too short", "abcd", "hello", "Key too small/is repeating (Error 3)", kKeyRuleDetail},
        FailureCase{"repeating key", "xyzxyz", "hello", "Key too small/is repeating (Error 3)", kKeyRuleDetail},
        FailureCase{"head without tail", "Sturdy key 9", kHead + "\n\nAAAA",
                    "Crypto header or footer format incomplete/contains errors (Error 30)"},
        FailureCase{"second line not empty", "Sturdy key 9", kHead + "\nv2\nAAAAAAAAAAAAAAAAAAAAAAAA\n" + kTail,
                    "Crypto version unknown/contains errors (Error 10)"},
        FailureCase{"wrong key", "Other key 7", "@message", "Failed decoding the text (Error 33)", kWrongKeyDetail}));

// Cancel clicked from inside the running operation once it is under way.
struct CancelCase {
    const char* what;
    const char* cancelButton;
    bool decrypt;
    const char* message;
};

class WindowTextCancel : public WindowText, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(WindowTextCancel, StopsAndKeepsTheText) {
    const CancelCase& c = GetParam();
    // 40000 lines make the operation long enough for the watcher to get a pass while the window is
    // busy.
    QString text = LongText(40000);
    if (c.decrypt) {
        text = Crypt(text);
        ASSERT_TRUE(text.startsWith(kHead));
    }
    TextBox()->setPlainText(text);

    window_->SetEventInterval(0);
    std::vector<bool> during;
    // The watcher waits for the busy state, records the buttons, clicks Cancel once and then
    // stops. If it never saw the window busy, `during` stays empty and the check below fails.
    QTimer* watcher = EveryEventPass(window_.get(), [&] {
        if (!window_->IsBusy()) return false;
        during = ButtonStates();
        Button(c.cancelButton)->click();
        return true;
    });
    Button("cmdText")->click();
    // Stopped here in case the watcher never fired.
    watcher->stop();

    EXPECT_EQ(during, BusyStates());
    EXPECT_TRUE(prompts_->errors.empty());
    EXPECT_EQ(prompts_->notices, std::vector<QString>{QString::fromLatin1(c.message)});
    EXPECT_EQ(TextBox()->toPlainText(), text);
    EXPECT_EQ(ButtonStates(), IdleStates());
    EXPECT_FALSE(BarShows());

    // The next run is not affected by the cancel before it.
    prompts_->errors.clear();
    // After a cancel the text is still the input: plain text gets encrypted, or an armoured one
    // decrypted. Either way the box changes.
    Button("cmdText")->click();
    EXPECT_TRUE(prompts_->errors.empty());
    EXPECT_NE(TextBox()->toPlainText(), text);
}

// The file frame's Cancel also stops a text operation: both Cancel buttons are enabled while busy
// and lead to the same cancel.
INSTANTIATE_TEST_SUITE_P(Cancels, WindowTextCancel,
                         ::testing::Values(CancelCase{"encrypting", "cmdCancelText", false,
                                                      "Encoding has been aborted by user"},
                                           CancelCase{"decrypting", "cmdCancelText", true,
                                                      "Decoding has been aborted by user"},
                                           CancelCase{"file frame's button", "cmdCancelFile", false,
                                                      "Encoding has been aborted by user"}));

}  // namespace
}  // namespace cryptor::testing
