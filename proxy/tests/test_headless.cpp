// `proxy --headless`: its arguments, and the real program started, used
// through curl, and stopped by SIGTERM or SIGHUP.
#include <QTemporaryDir>

#include <csignal>

#include "cli/headless.h"
#include "cli/headless_args.h"
#include "proxy_net_fixture.h"

namespace {

TEST(HeadlessArgs, GoodArguments) {
    HeadlessArgs a;
    QString error;
    ASSERT_TRUE(ParseHeadlessArgs({"--headless"}, &a, &error));
    EXPECT_EQ(a.port, 8080);
    EXPECT_EQ(a.maxThreads, "255");
    EXPECT_TRUE(a.logFile.isEmpty());
    EXPECT_FALSE(a.allowRemote);
    ASSERT_TRUE(ParseHeadlessArgs({"--headless", "--port", "0", "--max-threads", "10", "--log",
                                   "/tmp/x.txt", "--allow-remote"},
                                  &a, &error));
    EXPECT_EQ(a.port, 0);
    EXPECT_EQ(a.maxThreads, "10");
    EXPECT_EQ(a.logFile, "/tmp/x.txt");
    EXPECT_TRUE(a.allowRemote);
    EXPECT_EQ(a.connectPorts, QList<int>{443});
    ASSERT_TRUE(ParseHeadlessArgs({"--headless", "--connect-ports", "443,8443"}, &a, &error));
    EXPECT_EQ(a.connectPorts, (QList<int>{443, 8443}));
}

TEST(HeadlessArgs, BadArgumentsExitWithStatus2) {
    const QStringList bad[] = {
        {"--port", "9000"},
        {"--headless", "--port"},
        {"--headless", "--port", "70000"},
        {"--headless", "--port", "-1"},
        {"--headless", "--port", "eighty"},
        {"--headless", "--max-threads", "0"},
        {"--headless", "--max-threads", "lots"},
        {"--headless", "--max-threads", "32769"},
        {"--headless", "--max-threads", "2.5"},
        {"--headless", "--connect-ports", "443,0"},
        {"--headless", "--connect-ports", ""},
        {"--headless", "--log", ""},
        {"--headless", "--verbose"},
    };
    for (const QStringList& args : bad) {
        HeadlessArgs a;
        QString error;
        EXPECT_FALSE(ParseHeadlessArgs(args, &a, &error)) << args.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
        std::vector<QByteArray> storage{"proxy"};
        for (const QString& s : args)
            storage.push_back(s.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& s : storage)
            argv.push_back(s.data());
        EXPECT_EQ(RunHeadless(static_cast<int>(argv.size()), argv.data()), 2)
            << args.join(' ').toStdString();
    }
}

TEST(Headless, PortInUseExitsWithStatus1) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    QByteArray port = QByteArray::number(taken.serverPort());
    char a0[] = "proxy", a1[] = "--headless", a2[] = "--port";
    char* argv[] = {a0, a1, a2, port.data()};
    EXPECT_EQ(RunHeadless(4, argv), 1);
}

#ifdef PROXY_BINARY
class HeadlessSignals : public ::testing::TestWithParam<int> {};

// A closed terminal (SIGHUP) stops the service as cleanly as SIGTERM.
TEST_P(HeadlessSignals, ServesUntilSignalledAndWritesTheStopRecord) {
    UpstreamServer upstream;
    upstream.closeAfterAnswer = true;
    QTemporaryDir dir;
    const QString logPath = dir.filePath("Log.txt");
    QProcess proxy;
    const QString proxyUrl =
        StartHeadlessProxy(proxy, QStringLiteral(PROXY_BINARY),
                           {"--headless", "--port", "0", "--log", logPath, "--max-threads", "20"});
    ASSERT_FALSE(proxyUrl.isEmpty()) << proxy.readAllStandardError().toStdString();

    const CurlResult r =
        RunCurl({"-x", proxyUrl, "-H", "Cookie: c=1", "http://" + upstream.authority() + "/x"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "ok");
    EXPECT_EQ(upstream.connectionCount(), 1);

    ::kill(static_cast<pid_t>(proxy.processId()), GetParam());
    ASSERT_TRUE(WaitFor([&] { return proxy.state() == QProcess::NotRunning; }));
    EXPECT_EQ(proxy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proxy.exitCode(), 0);

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("\tOmbrix Started\r\n"));
    EXPECT_TRUE(text.contains("\tNew Request Received From\t127.0.0.1\tGET http://" +
                              upstream.authority() + "/x\r\n"));
    EXPECT_TRUE(text.contains("\t\t\t    Cookie: [hidden]\r\n"));
    EXPECT_TRUE(text.endsWith("\tOmbrix Stopped\r\n\r\n")) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stop, HeadlessSignals, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) {
                             return std::string(info.param == SIGHUP ? "Sighup" : "Sigterm");
                         });

TEST(Headless, BadArgumentsPrintUsage) {
    QProcess proxy;
    proxy.start(QStringLiteral(PROXY_BINARY), {"--headless", "--port", "http"});
    ASSERT_TRUE(proxy.waitForFinished(kWaitMs));
    EXPECT_EQ(proxy.exitCode(), 2);
    EXPECT_TRUE(proxy.readAllStandardError().contains("Usage: proxy --headless"));
}
#endif

}  // namespace
