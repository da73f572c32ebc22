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
    EXPECT_EQ(p->Option1->text(), "Allow all headers.");
    EXPECT_EQ(p->Option2->text(), "Only allow these headers.");
    EXPECT_EQ(p->chkChange->text(), "Replace these headers:");
    EXPECT_EQ(p->chkRemove->text(), "Remove these headers:");
    EXPECT_EQ(p->chkAdd->text(), "Add these headers:");
    EXPECT_TRUE(p->Option1->isChecked());
    EXPECT_FALSE(p->Option2->isChecked());
    EXPECT_FALSE(p->chkChange->isChecked());
    EXPECT_TRUE(p->chkRemove->isChecked());
    EXPECT_FALSE(p->chkAdd->isChecked());

    // Each list without the line break that ended it: no empty last line.
    EXPECT_EQ(
        Lines(p->txtAllow),
        QStringList({"Accept: *", "Accept-Language: *", "Accept-Encoding: *", "Accept-Charset: *",
                     "Host: *", "Keep-Alive: *", "Range: *", "Cache-Control: *",
                     "Content-Length: *", "Content-Type: *", "Authorization: *"}));
    EXPECT_EQ(Lines(p->txtChange),
              QStringList({"User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)"}));
    EXPECT_EQ(Lines(p->txtRemove),
              QStringList({"User-Agent", "Cookie", "Referer", "From", "Date"}));
    EXPECT_EQ(Lines(p->txtAdd), QStringList({"Via: Ombrix 1.0"}));

    EXPECT_EQ(p->txtRemove->toolTip(),
              "Only type header name. Example: cookie    -->  it removes header named cookie.");
    EXPECT_EQ(p->txtAllow->toolTip(),
              "Example: Accept: *     -->   it means that if Accept was in header allow it to be "
              "sent to destination. "
              "* means that value can be anything.");
    EXPECT_EQ(p->txtChange->toolTip(),
              "Example: referer: www.example.com    -->   it means: if referer was is header "
              "replace its value with "
              "www.example.com");

    // Where the lists are chosen, the user learns what no list can change.
    for (QWidget* w : std::initializer_list<QWidget*>{p, p->Option2, p->chkRemove})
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
        {p->chkChange, p->txtChange, true},  {p->chkChange, p->txtChange, false},
        {p->chkRemove, p->txtRemove, false}, {p->chkRemove, p->txtRemove, true},
        {p->chkAdd, p->txtAdd, true},        {p->chkAdd, p->txtAdd, false},
        {p->Option2, p->txtAllow, true},     {p->Option1, p->txtAllow, false},
        {p->Option2, p->txtAllow, true},     {p->Option2, p->txtAllow, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.click->objectName().toStdString());
        Click(step.click);
        EXPECT_EQ(step.box->isEnabled(), step.enabledAfter);
    }
    Click(form->chkLog);
    EXPECT_TRUE(form->txtLogPath->isEnabled());
    Click(form->chkLog);
    EXPECT_FALSE(form->txtLogPath->isEnabled());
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
    Click(form->Command1);

    // Keep cookies, replace the browser's name, add a line, allow only a few names.
    PolicyPanel* p = form->policy;
    Click(p->chkChange);
    p->txtChange->setPlainText("user-agent: Quiet/2");
    p->txtRemove->setPlainText("Referer");
    Click(p->chkAdd);
    p->txtAdd->setPlainText("X-Added: 1\nX-Added: 2");
    Click(p->Option2);
    p->txtAllow->setPlainText("Host: *\nUser-Agent: *\nCookie: *\nReferer: *");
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
