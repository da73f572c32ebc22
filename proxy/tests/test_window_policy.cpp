// The header-policy controls: their initial state, their click handlers, and
// that what the user sets in them is what the proxy applies to the next request.

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "test_window_fixture.h"
#include "window/policy_panel.h"

namespace {

using WindowPolicy = WindowTest;

QStringList Lines(const QPlainTextEdit* box) {
    return box->toPlainText().split('\n');
}

TEST_F(WindowPolicy, ControlsOpenWithTheirCaptionsListsAndTips) {
    PolicyPanel* p = form->policy;
    EXPECT_EQ(ShownText(p->allowAllButton->text()), "Allow all headers.");
    EXPECT_EQ(ShownText(p->allowListedButton->text()), "Only allow these headers.");
    EXPECT_EQ(ShownText(p->replaceCheck->text()), "Replace these headers:");
    EXPECT_EQ(ShownText(p->removeCheck->text()), "Remove these headers:");
    EXPECT_EQ(ShownText(p->addCheck->text()), "Add these headers:");
    EXPECT_TRUE(p->allowAllButton->isChecked());
    EXPECT_FALSE(p->allowListedButton->isChecked());
    EXPECT_FALSE(p->replaceCheck->isChecked());
    EXPECT_TRUE(p->removeCheck->isChecked());
    EXPECT_FALSE(p->addCheck->isChecked());

    // Each list without the line break that ended it: no empty last line.
    EXPECT_EQ(
        Lines(p->allowList),
        QStringList({"Accept: *", "Accept-Language: *", "Accept-Encoding: *", "Accept-Charset: *",
                     "Host: *", "Keep-Alive: *", "Range: *", "Cache-Control: *",
                     "Content-Length: *", "Content-Type: *", "Authorization: *"}));
    EXPECT_EQ(Lines(p->replaceList),
              QStringList({"User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)"}));
    EXPECT_EQ(Lines(p->removeList),
              QStringList({"User-Agent", "Cookie", "Referer", "From", "Date"}));
    EXPECT_EQ(Lines(p->addList), QStringList({"Via: Ombrix 1.0"}));

    // Every list says what an entry looks like, with an example.
    const std::pair<QPlainTextEdit*, const char*> examples[] = {{p->allowList, "Accept: *"},
                                                                {p->replaceList, "Referer: "},
                                                                {p->removeList, "Cookie"},
                                                                {p->addList, "name: value"}};
    for (const auto& [box, example] : examples)
        EXPECT_TRUE(box->toolTip().contains(example)) << box->objectName().toStdString();

    // Where the lists are chosen, the user learns what no list can change.
    for (QWidget* w : std::initializer_list<QWidget*>{p, p->allowListedButton, p->removeCheck})
        EXPECT_TRUE(w->toolTip().startsWith(
            "The policy never removes or replaces Host, Content-Length or Transfer-Encoding"))
            << w->objectName().toStdString();

    // Read back as the proxy reads it, the window's policy is the initial one.
    EXPECT_EQ(p->policy(), HeaderPolicy::Initial());
}

// Each chooser enables its list box when it turns the list on, and only then.
TEST_F(WindowPolicy, ChoosersEnableTheirListBoxes) {
    PolicyPanel* p = form->policy;
    struct Step {
        QAbstractButton* click;
        QPlainTextEdit* box;
        bool enabledAfter;
    };
    const Step steps[] = {
        {p->replaceCheck, p->replaceList, true},
        {p->replaceCheck, p->replaceList, false},
        {p->removeCheck, p->removeList, false},
        {p->removeCheck, p->removeList, true},
        {p->addCheck, p->addList, true},
        {p->addCheck, p->addList, false},
        {p->allowListedButton, p->allowList, true},
        {p->allowAllButton, p->allowList, false},
        {p->allowListedButton, p->allowList, true},
        {p->allowListedButton, p->allowList, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.click->objectName().toStdString());
        Click(step.click);
        EXPECT_EQ(step.box->isEnabled(), step.enabledAfter);
    }
    Click(form->logCheck);
    EXPECT_TRUE(form->logPathBox->isEnabled());
    Click(form->logCheck);
    EXPECT_FALSE(form->logPathBox->isEnabled());
}

// The controls are read for every request: a policy edited between runs is
// what the next request meets.
TEST_F(WindowPolicy, EditedPolicyChangesWhatARequestForwards) {
    OriginServer origin;
    const QByteArray sent =
        "User-Agent: Browser/1\r\nCookie: a=1\r\nReferer: http://elsewhere/\r\nX-Keep: yes\r\n";

    start();
    QByteArray head = ForwardedHead(port(), origin, sent);
    EXPECT_TRUE(head.contains("\r\nX-Keep: yes")) << head.toStdString();
    EXPECT_FALSE(head.contains("User-Agent")) << head.toStdString();
    EXPECT_FALSE(head.contains("Cookie")) << head.toStdString();
    EXPECT_FALSE(head.contains("Referer")) << head.toStdString();
    Click(form->startButton);

    // Keep cookies, replace the browser's name, add a line, allow only a few names.
    PolicyPanel* p = form->policy;
    Click(p->replaceCheck);
    p->replaceList->setPlainText("user-agent: Quiet/2");
    p->removeList->setPlainText("Referer");
    Click(p->addCheck);
    p->addList->setPlainText("X-Added: 1\nX-Added: 2");
    Click(p->allowListedButton);
    p->allowList->setPlainText("Host: *\nUser-Agent: *\nCookie: *\nReferer: *");
    start();
    head = ForwardedHead(port(), origin, sent);
    EXPECT_TRUE(head.contains("\r\nuser-agent: Quiet/2\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nCookie: a=1\r\n")) << head.toStdString();
    EXPECT_FALSE(head.contains("Referer")) << head.toStdString();
    EXPECT_FALSE(head.contains("X-Keep")) << "not on the allow list: " << head.toStdString();
    EXPECT_TRUE(head.endsWith("\r\nX-Added: 1\r\nX-Added: 2")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nHost: 127.0.0.1:")) << head.toStdString();
}

}  // namespace
