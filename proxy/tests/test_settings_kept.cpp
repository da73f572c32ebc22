// What the user sets up is kept: the settings file round trip, and
// `proxy --headless` serving from the same file the window writes.
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>

#include "core/proxy_settings.h"
#include "unusual_settings.h"
#include "proxy_net_fixture.h"

namespace {

TEST(ProxySettingsFile, EverySettingComesBackAsItWasSaved) {
    QTemporaryDir dir;
    const QString path = dir.filePath("proxy.conf");
    {
        QSettings store(path, QSettings::IniFormat);
        SaveProxySettings(store, Unusual());
    }
    QSettings store(path, QSettings::IniFormat);
    EXPECT_EQ(LoadProxySettings(store), Unusual());
}

TEST(ProxySettingsFile, MissingKeysKeepTheInitialValuesAndLinesMayEndInLf) {
    QTemporaryDir dir;
    {
        QSettings empty(dir.filePath("none.conf"), QSettings::IniFormat);
        EXPECT_EQ(LoadProxySettings(empty), ProxySettings());
    }
    // Written by hand, as docs/proxy-settings.md shows.
    QFile file(dir.filePath("hand.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[policy]\nmode=listed\nallow=Accept: *\\nHost: *\nremoveOn=yes\nremove=\n");
    file.close();
    QSettings hand(file.fileName(), QSettings::IniFormat);
    const ProxySettings s = LoadProxySettings(hand);
    EXPECT_FALSE(s.policy.allowAll);
    EXPECT_EQ(s.policy.allowText, "Accept: *\r\nHost: *");
    EXPECT_TRUE(s.policy.removeOn);
    EXPECT_EQ(s.policy.removeText, "");
    EXPECT_EQ(s.port, "8080");
    EXPECT_EQ(s.policy.addText, HeaderPolicy::Initial().addText);
}

// The file a service would use: a policy tried in the window, run headless.
TEST(HeadlessSettings, ServesWithThePolicyOfTheFileAndPrintsIt) {
    QTemporaryDir dir;
    const QString config = dir.filePath("service.conf");
    ProxySettings s;
    s.policy.removeText = "X-Secret";
    s.policy.addOn = true;
    s.policy.addText = "X-Added: from the file";
    {
        QSettings store(config, QSettings::IniFormat);
        SaveProxySettings(store, s);
    }

    // --print-config shows what is in force, options included, in the file's format.
    QProcess print;
    print.start(QStringLiteral(PROXY_BINARY),
                {"--headless", "--config", config, "--port", "0", "--print-config"});
    ASSERT_TRUE(print.waitForFinished(kWaitMs));
    EXPECT_EQ(print.exitCode(), 0) << print.readAllStandardError().toStdString();
    const QByteArray printed = print.readAllStandardOutput();
    EXPECT_TRUE(printed.contains("port=0")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("remove=X-Secret")) << printed.toStdString();
    QFile copy(dir.filePath("printed.conf"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(printed);
    copy.close();
    QSettings reread(copy.fileName(), QSettings::IniFormat);
    ProxySettings expected = s;
    expected.port = "0";
    EXPECT_EQ(LoadProxySettings(reread), expected);

    UpstreamServer upstream;
    upstream.closeAfterAnswer = true;
    QProcess proxy;
    const QString proxyUrl = StartHeadlessProxy(proxy, QStringLiteral(PROXY_BINARY),
                                                {"--headless", "--config", config, "--port", "0"});
    ASSERT_FALSE(proxyUrl.isEmpty()) << proxy.readAllStandardError().toStdString();
    const CurlResult r = RunCurl({"-x", proxyUrl, "-H", "X-Secret: 1", "-H", "Cookie: kept=1",
                                  "http://" + upstream.authority() + "/x"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray seen = upstream.receivedOn(0);
    EXPECT_FALSE(seen.contains("X-Secret")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("Cookie: kept=1")) << seen.toStdString();  // not in this file's list
    EXPECT_TRUE(seen.contains("X-Added: from the file")) << seen.toStdString();
    ::kill(static_cast<pid_t>(proxy.processId()), SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return proxy.state() == QProcess::NotRunning; }));
}

TEST(HeadlessSettings, AFileThatCannotBeReadIsRefused) {
    QTemporaryDir dir;
    for (const QString& path : {dir.filePath("missing.conf"), dir.path()}) {
        QProcess proxy;
        proxy.start(QStringLiteral(PROXY_BINARY), {"--headless", "--config", path});
        ASSERT_TRUE(proxy.waitForFinished(kWaitMs));
        EXPECT_EQ(proxy.exitCode(), 2);
        EXPECT_TRUE(proxy.readAllStandardError().contains("cannot read the settings file"));
    }
}

}  // namespace
