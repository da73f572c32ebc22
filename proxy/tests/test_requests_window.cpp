// The Requests view on a running window: requests made with curl through the
// real proxy show up with what the policy did to their lines; pausing,
// clearing and closing work as the user expects.

#include <QAbstractItemModelTester>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidget>

#include "core/request_history.h"
#include "test_window_fixture.h"
#include "window/request_table_model.h"
#include "window/requests_window.h"

namespace {

class RequestsView : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        start();
        Click(form->requestsButton);
        view = form->requestsWindow;
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->isVisible());
    }

    // curl through the proxy, one URL after another on its connection; true
    // when it got the origin's answer to each.
    bool Fetch(const QString& path, const QStringList& headers = {}) {
        return FetchAll({path}, headers);
    }
    bool FetchAll(const QStringList& paths, const QStringList& headers = {}) {
        QStringList args{"-sS", "--max-time", "30", "--proxy",
                         QStringLiteral("http://127.0.0.1:%1").arg(port())};
        for (const QString& h : headers)
            args << "-H" << h;
        for (const QString& path : paths)
            args << QStringLiteral("http://127.0.0.1:%1%2").arg(origin.port()).arg(path);
        QProcess curl;
        curl.start(QStringLiteral("curl"), args);
        if (!curl.waitForStarted(kWaitMs))
            return false;
        // The proxy runs on this thread: the loop must turn while curl waits.
        (void)QTest::qWaitFor([&] { return curl.state() == QProcess::NotRunning; }, 60000);
        return curl.exitCode() == 0 &&
               curl.readAllStandardOutput() == QByteArray("ok").repeated(paths.size());
    }

    RequestTableModel* model() const { return view->model(); }
    int rows() const { return model()->rowCount(); }
    bool WaitForRows(int count) {
        return QTest::qWaitFor([&] { return rows() == count; }, kWaitMs);
    }
    QString Cell(int row, int column) const {
        return model()->index(row, column).data().toString();
    }

    // The lines list for the selected row: (mark, as received, as forwarded).
    QList<QStringList> Lines() const {
        QList<QStringList> out;
        for (int i = 0; i < view->lines->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = view->lines->topLevelItem(i);
            out.append({item->text(0), item->text(1), item->text(2)});
        }
        return out;
    }

    OriginServer origin;
    QPointer<RequestsWindow> view;
};

TEST_F(RequestsView, ARequestShowsWithItsRemovedLineMarked) {
    ASSERT_TRUE(form->server().hasNoteSink());
    ASSERT_TRUE(Fetch("/page?q=secret",
                      {"Cookie: session=secret", "Referer: http://elsewhere/", "X-Kept: 1"}));
    ASSERT_TRUE(WaitForRows(1));
    // Answered rows arrive with the next batch at the latest.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Cell(0, RequestTableModel::Status).isEmpty(); }, kWaitMs));
    EXPECT_EQ(Cell(0, RequestTableModel::Client), "127.0.0.1");
    EXPECT_EQ(Cell(0, RequestTableModel::Method), "GET");
    EXPECT_EQ(Cell(0, RequestTableModel::Host), QStringLiteral("127.0.0.1:%1").arg(origin.port()));
    EXPECT_EQ(Cell(0, RequestTableModel::Path), "/page?q=[hidden]");
    EXPECT_EQ(Cell(0, RequestTableModel::Status), "200");
    EXPECT_FALSE(Cell(0, RequestTableModel::Size).isEmpty());
    EXPECT_FALSE(Cell(0, RequestTableModel::Time).isEmpty());

    view->table->selectRow(0);
    const QList<QStringList> lines = Lines();
    EXPECT_TRUE(lines.contains(QStringList{"removed", "Cookie: [hidden]", ""}));
    EXPECT_TRUE(lines.contains(QStringList{"removed", "Referer: http://elsewhere/", ""}));
    EXPECT_TRUE(lines.contains(QStringList{"", "X-Kept: 1", "X-Kept: 1"}));
    for (const QStringList& line : lines)
        EXPECT_FALSE(line.join(' ').contains("secret")) << line.join(' ').toStdString();
    // The mark is also a dimmed colour and a struck-out line.
    for (int i = 0; i < view->lines->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = view->lines->topLevelItem(i);
        if (item->text(0) != "removed")
            continue;
        EXPECT_NE(item->foreground(1).color(), view->lines->palette().color(QPalette::Text));
        EXPECT_TRUE(item->font(1).strikeOut());
    }
    // The origin got none of it.
    ASSERT_FALSE(origin.heads.isEmpty());
    EXPECT_FALSE(origin.heads.last().contains("Cookie"));
}

TEST_F(RequestsView, PauseSkipsAndCountsClearEmpties) {
    ASSERT_TRUE(Fetch("/one"));
    ASSERT_TRUE(WaitForRows(1));
    Click(view->pauseButton);
    ASSERT_TRUE(Fetch("/two"));
    ASSERT_TRUE(Fetch("/three"));
    // Two batches' time: nothing may come in while paused.
    QTest::qWait(2 * RequestTableModel::kBatchMs + 50);
    model()->takeArrivals();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(view->countLabel->text(), "Paused: 2 requests not added");
    Click(view->pauseButton);
    ASSERT_TRUE(Fetch("/four"));
    ASSERT_TRUE(WaitForRows(2));
    EXPECT_EQ(Cell(1, RequestTableModel::Path), "/four");
    EXPECT_EQ(view->countLabel->text(), "2 requests");
    Click(view->clearButton);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(view->countLabel->text(), "0 requests");
}

TEST_F(RequestsView, ClosingStopsWatchingAndTheProxyGoesOn) {
    view->close();
    EXPECT_FALSE(form->server().hasNoteSink());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, kWaitMs));  // deleted, memory freed
    ASSERT_TRUE(Fetch("/after"));
    // Opened again, it starts empty and watches again.
    Click(form->requestsButton);
    ASSERT_TRUE(form->requestsWindow);
    view = form->requestsWindow;
    EXPECT_TRUE(form->server().hasNoteSink());
    EXPECT_EQ(rows(), 0);
    ASSERT_TRUE(Fetch("/again"));
    ASSERT_TRUE(WaitForRows(1));
}

// The table follows the newest row unless the user has scrolled up to read.
TEST_F(RequestsView, FollowsTheBottomUnlessScrolledUp) {
    view->resize(600, 300);
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(Fetch("/n" + QString::number(i)));
    ASSERT_TRUE(WaitForRows(60));
    QCoreApplication::processEvents();
    QScrollBar* bar = view->table->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    ASSERT_TRUE(Fetch("/later"));
    ASSERT_TRUE(WaitForRows(61));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

// A full table: the oldest rows leave as new ones come, also when one batch
// brings more than the table holds, and views are told in the right order.
TEST_F(RequestsView, AFullTableDropsItsOldestRows) {
    RequestTableModel small(form->server(), nullptr, 3);  // takes the sink over
    QAbstractItemModelTester tester(&small, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto paths = [&] {
        QStringList out;
        for (int row = 0; row < small.rowCount(); ++row)
            out << small.index(row, RequestTableModel::Path).data().toString();
        return out;
    };
    ASSERT_TRUE(FetchAll({"/1", "/2"}));
    small.takeArrivals();
    EXPECT_EQ(paths(), (QStringList{"/1", "/2"}));
    ASSERT_TRUE(FetchAll({"/3", "/4"}));
    small.takeArrivals();
    EXPECT_EQ(paths(), (QStringList{"/2", "/3", "/4"}));
    ASSERT_TRUE(FetchAll({"/5", "/6", "/7", "/8", "/9"}));
    small.takeArrivals();
    EXPECT_EQ(paths(), (QStringList{"/7", "/8", "/9"}));
    for (int row = 0; row < small.rowCount(); ++row)
        EXPECT_EQ(small.index(row, RequestTableModel::Status).data().toString(), "200");
}

}  // namespace
