// The window reopens as the user left it, and "Restore defaults" brings the
// initial policy back.
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>

#include "test_window_fixture.h"
#include "unusual_settings.h"
#include "window/policy_panel.h"

namespace {

class SettingsWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QSettings store{dir.filePath("proxy.conf"), QSettings::IniFormat};
    ScriptedMessages messages;
};

TEST_F(SettingsWindowTest, AWindowReopensAsTheLastOneWasClosed) {
    {
        ProxyWindow window(messages, &store);
        EXPECT_EQ(window.settings().policy, HeaderPolicy::Initial());  // nothing saved yet
        window.applySettings(Unusual());
        window.show();
        messages.answers = {true};  // "Are you sure you want to exit?"
        ASSERT_TRUE(window.close());
    }
    ProxyWindow reopened(messages, &store);
    EXPECT_EQ(reopened.settings(), Unusual());
    EXPECT_EQ(reopened.policy->removeList->toPlainText(), "");
    EXPECT_EQ(reopened.logPathBox->text(), Unusual().logPath);
    EXPECT_TRUE(reopened.logPathBox->isEnabled());

    // "Restore defaults" brings back the initial lists, and only the policy.
    Click(reopened.policy->restoreDefaultsButton);
    EXPECT_EQ(reopened.settings().policy.removeText, HeaderPolicy::Initial().removeText);
    EXPECT_EQ(reopened.settings().policy.allowAll, true);
    EXPECT_EQ(reopened.settings().port, "9123");
}

TEST_F(SettingsWindowTest, StartingTheProxySavesAndTheDefaultLogPlaceStaysTheDefault) {
    ProxyWindow window(messages, &store);
    window.show();
    const QString port = QString::number(FreePort());
    window.portBox->setText(port);
    Click(window.policy->addCheck);
    Click(window.startButton);
    ASSERT_TRUE(window.server().isListening());
    QSettings reread(store.fileName(), QSettings::IniFormat);
    const ProxySettings saved = LoadProxySettings(reread);
    EXPECT_EQ(saved.port, port);
    EXPECT_TRUE(saved.policy.addOn);
    EXPECT_EQ(saved.logPath, "");  // not the folder this test binary runs from
    window.StopProxy();
}

}  // namespace
