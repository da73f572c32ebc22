#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include "test_window_fixture.h"
#include "window/policy_panel.h"

namespace {

using WindowKeyboard = WindowTest;

// Enter in either setting starts the proxy; the focus then rests on Start/Stop,
// so that Space stops it again.
TEST_F(WindowKeyboard, EnterInASettingStartsAndFocusStaysOnStartStop) {
    for (QLineEdit* box : {form->portBox, form->maxThreadsBox}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_TRUE(running());
        EXPECT_TRUE(form->startButton->hasFocus());
        QTest::keyClick(form->startButton, Qt::Key_Space);
        EXPECT_FALSE(running());
        EXPECT_TRUE(form->startButton->hasFocus());
    }
    // A setting the proxy cannot use: the message, and the focus back on Start.
    form->portBox->setText("0");
    form->portBox->setFocus();
    QTest::keyClick(form->portBox, Qt::Key_Enter);
    EXPECT_FALSE(running());
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(form->startButton->hasFocus());
}

TEST_F(WindowKeyboard, EscapeDoesNotCloseTheWindow) {
    form->startButton->setFocus();
    QTest::keyClick(form->startButton, Qt::Key_Escape);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(messages.shown.isEmpty()) << "Escape asked to exit";
}

// Tab goes along the top rows left to right, then down through the accept box
// and the Requests button, then the policy group as it is laid out.
TEST_F(WindowKeyboard, TabFollowsTheLayout) {
    PolicyPanel* p = form->policy;
    Click(p->replaceCheck);
    Click(p->addCheck);
    Click(p->allowListedButton);
    const QList<QWidget*> expected{
        form->portBox,           form->maxThreadsBox,  form->logCheck,
        form->startButton,       form->exitButton,     form->acceptRemoteCheck,
        form->requestsButton,    p->allowListedButton, p->allowList,
        p->removeCheck,          p->removeList,        p->replaceCheck,
        p->replaceList,          p->addCheck,          p->addList,
        p->restoreDefaultsButton};
    // The log path box is skipped while logging is off.
    form->portBox->setFocus();
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), expected[i])
            << "after " << expected[i - 1]->objectName().toStdString() << " came "
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : "nothing");
    }
}

// No two controls share an Alt-letter, and each labelled box can be reached by one.
TEST_F(WindowKeyboard, MnemonicsDoNotClash) {
    QMap<QChar, QString> taken;
    const QRegularExpression marker("&([^&])");
    auto note = [&](const QString& caption, const QString& who) {
        const QRegularExpressionMatch m = marker.match(caption);
        if (!m.hasMatch())
            return;
        const QChar letter = m.captured(1).at(0).toLower();
        EXPECT_FALSE(taken.contains(letter))
            << "Alt+" << QString(letter).toStdString() << ": " << who.toStdString() << " and "
            << taken.value(letter).toStdString();
        taken.insert(letter, who);
    };
    // Start and Stop are one button; its two captions never show together.
    note(form->startButton->text(), "startButton");
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
        if (b != form->startButton)
            note(b->text(), b->objectName());
    for (QLabel* l : form->findChildren<QLabel*>())
        note(l->text(), l->objectName());
    EXPECT_EQ(form->portLabel->buddy(), form->portBox);
    EXPECT_EQ(form->maxThreadsLabel->buddy(), form->maxThreadsBox);
    for (QWidget* w :
         {static_cast<QWidget*>(form->portBox), static_cast<QWidget*>(form->maxThreadsBox),
          static_cast<QWidget*>(form->threadCount)})
        EXPECT_FALSE(w->toolTip().isEmpty()) << w->objectName().toStdString();
}

// Five digits fit in the port box, so a port such as 65535 is seen whole.
TEST_F(WindowKeyboard, PortBoxShowsFiveDigits) {
    form->portBox->setText("65535");
    QStyleOptionFrame frame;
    frame.initFrom(form->portBox);
    const QRect inside =
        form->portBox->style()->subElementRect(QStyle::SE_LineEditContents, &frame, form->portBox);
    const QMargins margins = form->portBox->textMargins();
    EXPECT_LE(form->portBox->fontMetrics().horizontalAdvance("65535"),
              inside.width() - margins.left() - margins.right() - 2);
}

}  // namespace
