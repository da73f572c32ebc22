// The encryption window as it opens: caption, size, every control in its
// place with its caption, the hidden key fields, the default key setting and
// the key quality label.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QtTest/QTest>

#include "window/progress_box.h"
#include "core/key_quality.h"
#include "window/default_key_setting.h"
#include "window_fixture.h"

namespace cryptor::testing {
namespace {

struct Placement {
    const char* name;
    const char* container;  // object name of the frame, or "EncodePage" for the window's page
    int left, top, width, height;  // twips
    const char* caption;    // nullptr when the control has none
};

// Designed places in twips; 15 twips make one pixel. Label1 and lblKeyQuality
// share the row above the key box because the label's designed place lies
// below the key frame's visible part.
const Placement kPlacements[] = {
    {"Frame0", "EncodePage", 120, 120, 7335, 975, "Encryption Key"},
    {"Label1", "Frame0", 240, 240, 1815, 255, "Key"},
    {"txtKey", "Frame0", 240, 480, 3975, 285, nullptr},
    {"Label2", "Frame0", 4440, 240, 2655, 255, "PCC - Private Crypto Code (optional)"},
    {"txtPCC", "Frame0", 4440, 480, 2655, 285, nullptr},
    {"lblKeyQuality", "Frame0", 2160, 240, 2055, 255, nullptr},
    {"Frame2", "EncodePage", 120, 1200, 7335, 2895, "Text Encryption"},
    {"txtBox", "Frame2", 120, 240, 7095, 2055, nullptr},
    {"cmdCancelText", "Frame2", 4680, 2400, 1215, 375, "Ca&ncel"},
    {"cmdText", "Frame2", 6000, 2400, 1215, 375, "Text Crypto"},
    {"Frame1", "EncodePage", 120, 4200, 7335, 2055, "File Encryption"},
    {"Label3", "Frame1", 240, 240, 2535, 255, "Source file"},
    {"txtSource", "Frame1", 240, 480, 6375, 285, nullptr},
    {"cmdSource", "Frame1", 6720, 480, 375, 255, "..."},
    {"Label4", "Frame1", 240, 840, 1215, 255, "Target file"},
    {"txtTarget", "Frame1", 240, 1080, 6375, 285, nullptr},
    {"cmdTarget", "Frame1", 6720, 1080, 375, 255, "..."},
    {"cmdCancelFile", "Frame1", 4680, 1560, 1215, 375, "&Cancel"},
    {"cmdCrypto", "Frame1", 6000, 1560, 1215, 375, "File Crypto"},
    {"picProgress", "EncodePage", 120, 6360, 7335, 255, nullptr},
};

QString Caption(QWidget* control) {
    if (auto label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto frame = qobject_cast<QGroupBox*>(control)) return frame->title();
    return {};
}

using WindowLayout = WindowTest;

TEST_F(WindowLayout, WindowIsFixedAndCaptioned) {
    EXPECT_EQ(window_->windowTitle(), "Corvane - Encryption");
    EXPECT_EQ(window_->size(), QSize(504, 466));  // 7560 x 6720 twips and the status line
    EXPECT_EQ(window_->maximumSize(), QSize(504, 466));
    const Qt::WindowFlags flags = window_->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

TEST_F(WindowLayout, EveryControlInItsDesignedPlaceWithItsCaption) {
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        QWidget* control = Control(p.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget()->objectName(), QLatin1String(p.container));
        EXPECT_EQ(control->geometry(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15));
        if (p.caption) {
            EXPECT_EQ(Caption(control), QString::fromUtf8(p.caption));
        }
        EXPECT_TRUE(control->isVisible());
    }
}

TEST_F(WindowLayout, NothingOverlapsOrIsCutOff) {
    // Every control lies inside its container, no two controls of one
    // container overlap, and every caption fits its control.
    for (const Placement& a : kPlacements) {
        QWidget* control = Control(a.name);
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry())) << a.name;
        for (const Placement& b : kPlacements) {
            if (&a >= &b || QLatin1String(a.container) != QLatin1String(b.container)) continue;
            // A label stands one pixel (15 twips) over the box below it by design;
            // its caption is centred well clear of that row.
            const QRect overlap = control->geometry().intersected(Control(b.name)->geometry());
            EXPECT_TRUE(overlap.isEmpty() || overlap.height() <= 1) << a.name << " / " << b.name;
        }
        if (auto label = qobject_cast<QLabel*>(control)) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << a.name;
        }
        if (auto button = qobject_cast<QPushButton*>(control)) {
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text().remove('&')), button->width()) << a.name;
        }
    }
    // The key quality stays readable at its widest.
    auto quality = Control<QLabel>("lblKeyQuality");
    EXPECT_LE(quality->fontMetrics().horizontalAdvance("Key Quality:  100%"), quality->width());
}

TEST_F(WindowLayout, TextBoxIsMonospacedWithBothScrollBars) {
    QPlainTextEdit* box = TextBox();
    // Monospaced: the narrowest and the widest letters take the same room.
    EXPECT_EQ(box->fontMetrics().horizontalAdvance('i'), box->fontMetrics().horizontalAdvance('W'));
    EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(WindowLayout, OpensIdleWithEmptyBoxesAndAClearBar) {
    EXPECT_EQ(ButtonStates(), IdleStates());
    EXPECT_TRUE(Edit("txtPCC")->text().isEmpty());
    EXPECT_TRUE(Edit("txtSource")->text().isEmpty());
    EXPECT_TRUE(Edit("txtTarget")->text().isEmpty());
    EXPECT_TRUE(TextBox()->toPlainText().isEmpty());
    EXPECT_TRUE(window_->LastFolder().isEmpty());
    const QImage bar = Control<ProgressBox>("picProgress")->Picture();
    const QColor empty = Control<ProgressBox>("picProgress")->palette().color(QPalette::Base);
    EXPECT_EQ(bar.pixelColor(0, 0), empty);
    EXPECT_EQ(bar.pixelColor(bar.width() - 1, bar.height() - 1), empty);
    EXPECT_TRUE(Control<QLabel>("statusLine")->text().isEmpty());
}

TEST_F(WindowLayout, KeyAndPccAreHiddenUntilTheUserShowsThem) {
    for (const char* name : {"txtKey", "txtPCC"}) {
        SCOPED_TRACE(name);
        QLineEdit* field = Edit(name);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        auto show = window_->findChild<QAction*>(QString::fromLatin1(name) + "Shown");
        ASSERT_NE(show, nullptr);
        show->trigger();
        EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
        show->trigger();
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    }
}

TEST_F(WindowLayout, DefaultKeyComesFromTheSettings) {
    // First run: the factory value is shown and written to the settings.
    QSettings(QStringLiteral("Corvane"), QStringLiteral("cryptor")).remove("DefaultKey");
    CreateWindow();
    EXPECT_EQ(Edit("txtKey")->text(), "qt2719");
    EXPECT_EQ(QSettings(QStringLiteral("Corvane"), QStringLiteral("cryptor")).value("DefaultKey").toString(),
              "qt2719");

    // A changed setting is what the next window shows.
    QSettings(QStringLiteral("Corvane"), QStringLiteral("cryptor")).setValue("DefaultKey", "Other key 42");
    CreateWindow();
    EXPECT_EQ(Edit("txtKey")->text(), "Other key 42");
    // The quality of the key shown, from the start.
    EXPECT_EQ(Control<QLabel>("lblKeyQuality")->text(),
              QStringLiteral("Key Quality:  %1%").arg(KeyQuality("Other key 42")));
}

TEST_F(WindowLayout, KeyQualityFollowsEveryChangeOfTheKey) {
    QLineEdit* key = Edit("txtKey");
    auto quality = Control<QLabel>("lblKeyQuality");
    key->clear();
    // Typed a character at a time: four characters are refused.
    QTest::keyClicks(key, "aB3$");
    EXPECT_EQ(quality->text(), "Key Quality:  0%");
    // The eight-character key, step by step to its 62.
    QTest::keyClicks(key, "efgh");
    EXPECT_EQ(quality->text(), "Key Quality:  62%");
    QTest::keyClick(key, Qt::Key_Backspace);
    EXPECT_EQ(quality->text(), "Key Quality:  52%");  // seven characters: 21 -> 25 -> 35 -> 52.5, to even
    key->setText("abcde");
    EXPECT_EQ(quality->text(), "Key Quality:  15%");
    key->setText("abcdefghijklmnopqrstuvwxyzabcdefghij");
    EXPECT_EQ(quality->text(), "Key Quality:  100%");
}

TEST_F(WindowLayout, MessagesCarryTheirIconTitleAndDetail) {
    const auto error = MakeMessageBox(window_.get(), true, "Failed decoding the file (Error 23)", "why");
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(error->windowTitle(), "Corvane - Encryption");
    EXPECT_EQ(error->text(), "Failed decoding the file (Error 23)");
    EXPECT_EQ(error->detailedText(), "why");
    EXPECT_EQ(error->standardButtons(), QMessageBox::Ok);
    const auto notice = MakeMessageBox(window_.get(), false, "Encoding has been aborted by user", {});
    EXPECT_EQ(notice->icon(), QMessageBox::Information);
    EXPECT_TRUE(notice->detailedText().isEmpty());
}

TEST_F(WindowLayout, TheSharedDefaultKeyIsPointedOut) {
    QLineEdit* key = Edit("txtKey");
    auto note = Control<QLabel>("defaultKeyNote");
    EXPECT_EQ(key->text(), DefaultKeySetting());
    EXPECT_TRUE(note->isVisible());
    key->setText("a key of my own");
    EXPECT_FALSE(note->isVisible());
    key->setText(DefaultKeySetting());
    EXPECT_TRUE(note->isVisible());
}

}  // namespace
}  // namespace cryptor::testing
