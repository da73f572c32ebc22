// A page load by a real browser (headless Chromium) through the window's
// proxy shows up in the Requests view: the page, its script and its image,
// with the lines the initial policy removed marked as such.
// Needs chromium and python3 (scripts/setup.sh installs them).

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <unistd.h>
#include <csignal>

#include "core/request_history.h"
#include "test_window_fixture.h"
#include "window/request_table_model.h"
#include "window/requests_window.h"

namespace {

// Ends the process and everything it started, however the test ends.
struct ProcessGroup {
    QProcess process;
    ProcessGroup() {
        process.setChildProcessModifier([] { ::setsid(); });
    }
    ~ProcessGroup() {
        if (process.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(process.processId()), SIGTERM);
            process.waitForFinished(10000);
        }
    }
};

class RequestsBrowser : public WindowTest {};

TEST_F(RequestsBrowser, APageLoadShowsWithRemovedLinesMarked) {
    for (const char* tool : {"chromium", "python3"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            << tool << " is not installed (scripts/setup.sh installs it)";
    QTemporaryDir work;
    ProcessGroup site;
    site.process.start(QStringLiteral("python3"),
                       {QStringLiteral(PROXY_BROWSER_DIR "/little_server.py"), "--record",
                        work.filePath("record.jsonl"), "--port-file", work.filePath("port")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(work.filePath("port")); }, kWaitMs))
        << site.process.readAllStandardError().toStdString();
    QFile portFile(work.filePath("port"));
    ASSERT_TRUE(portFile.open(QIODevice::ReadOnly));
    const QString sitePort = QString::fromLatin1(portFile.readAll()).trimmed();

    start();
    Click(form->requestsButton);
    RequestsWindow* view = form->requestsWindow;
    ASSERT_TRUE(view);

    // As in the headless browser test: loopback goes through the proxy, and the
    // browser's own background requests go nowhere.
    ProcessGroup browser;
    browser.process.start(
        QStringLiteral("chromium"),
        {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-default-apps", "--disable-extensions", "--disable-domain-reliability",
         "--no-default-browser-check", "--user-data-dir=" + work.filePath("profile"),
         "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
         QStringLiteral("--proxy-server=http://127.0.0.1:%1").arg(port()),
         "--proxy-bypass-list=<-loopback>;*.com;*.net;*.org;*.io;*.dev;*.app",
         "--virtual-time-budget=10000", "--dump-dom", "http://127.0.0.1:" + sitePort + "/"});
    ASSERT_TRUE(browser.process.waitForStarted(kWaitMs));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return browser.process.state() == QProcess::NotRunning; }, 120000));
    EXPECT_TRUE(browser.process.readAllStandardOutput().contains("script ran"));
    view->model()->takeArrivals();

    const QString host = "127.0.0.1:" + sitePort;
    int scriptRow = -1;
    QStringList seen;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const RequestEntry& e = view->model()->entry(row);
        seen << HostText(e) + QString::fromLatin1(e.path());
        if (HostText(e) == host && e.path() == "/app.js")
            scriptRow = row;
    }
    for (const char* path : {"/", "/app.js", "/picture.png"})
        EXPECT_TRUE(seen.contains(host + QLatin1String(path))) << seen.join(' ').toStdString();
    ASSERT_GE(scriptRow, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->model()->entry(scriptRow).answered; }, kWaitMs));
    EXPECT_EQ(view->model()->entry(scriptRow).status, 200);

    // The script's request carried the page's cookie and the page as Referer:
    // both removed by the initial policy, the cookie's value hidden.
    view->table->selectRow(scriptRow);
    QStringList removed;
    for (int i = 0; i < view->lines->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = view->lines->topLevelItem(i);
        EXPECT_FALSE(item->text(1).contains("secret-value"));
        if (item->text(0) == "removed")
            removed << item->text(1).section(':', 0, 0).toLower();
    }
    for (const char* name : {"cookie", "referer", "user-agent"})
        EXPECT_TRUE(removed.contains(QLatin1String(name))) << removed.join(',').toStdString();
}

}  // namespace
