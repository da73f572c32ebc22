// Start, Stop and Exit as the user drives them: real clicks on the window's
// buttons, a real proxy on loopback, questions answered through the seam.

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "test_window_fixture.h"
#include "window/policy_panel.h"

namespace {

using WindowFlows = WindowTest;
using Shown = ScriptedMessages::Shown;

// The window's stop question is compared whole against this text, so any change to the wording
// must be made here too.
const QString kStopQuestion =
    "There are active connections. Are you you sure you want to stop the proxy?";
// Exit and closing ask this plain question when no connection is open, and the longer one below
// when one is; ExitAndCloseAskFirst chooses between them by whether the case holds a connection.
const QString kExitQuestion = "Are you sure you want to exit?";
const QString kExitActiveQuestion = "There are active connections. Are you sure you want to exit?";

// Gives an empty array when the file cannot be opened, so a missing log fails the startsWith and
// endsWith checks rather than stopping the test.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds a browser connection open, without a request, until destroyed.
struct IdleBrowser {
    // connectToHost returns before the connection exists, so callers wait on the window's count
    // through WaitForCount, not on the socket. The socket never writes, so the proxy holds the
    // connection without a request until the socket is destroyed.
    explicit IdleBrowser(int port) { socket.connectToHost(QHostAddress::LocalHost, port); }
    QTcpSocket socket;
};

// Polls until the thread count label shows exactly the given text or kWaitMs passes; on timeout
// the failure carries the label's last text. It only records a failure, so the caller carries on.
void WaitForCount(ProxyWindow& form, const QString& count) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.threadCount->text() == count; }, kWaitMs))
        << "the count shows " << form.threadCount->text().toStdString();
}

// Which controls the user can use, before Start, while running and after Stop,
// with the initial choices (remove list on, the others off).
TEST_F(WindowFlows, StartAndStopSwitchCaptionsAndSettings) {
    // stopped and running say whether the control with that object name should be enabled while
    // the proxy is stopped or while it runs.
    struct Row {
        const char* name;
        bool stopped;
        bool running;
    };
    // Names are looked up with findChild, so each must match a control's objectName. With the
    // initial choices only chkRemove is ticked, so txtRemove is the one list box enabled before
    // Start; txtLogPath, txtAllow, txtChange and txtAdd stay disabled in both states.
    const Row rows[] = {
        {"Label1", true, false},      {"txtPort", true, false},   {"Label3", true, false},
        {"txtMaxThr", true, false},   {"Label2", true, true},     {"lblConnections", true, true},
        {"Command1", true, true},     {"Command3", true, true},   {"chkLog", true, false},
        {"txtLogPath", false, false}, {"chkRemote", true, false}, {"Option1", true, false},
        {"Option2", true, false},     {"txtAllow", false, false}, {"chkChange", true, false},
        {"txtChange", false, false},  {"chkRemove", true, false}, {"txtRemove", true, false},
        {"chkAdd", true, false},      {"txtAdd", false, false},
    };
    // running picks the column to expect and when names the phase in the failure text; ASSERT_NE
    // inside the lambda returns only from the lambda, so a missing control ends that phase's
    // check, not the test.
    auto expectEnabled = [&](bool running, const char* when) {
        for (const Row& row : rows) {
            auto* control = form->findChild<QWidget*>(row.name);
            ASSERT_NE(control, nullptr) << row.name;
            EXPECT_EQ(control->isEnabled(), running ? row.running : row.stopped)
                << row.name << " " << when;
        }
    };

    expectEnabled(false, "before Start");
    EXPECT_EQ(ShownText(form->startButton->text()), "Start");

    start();
    EXPECT_EQ(form->windowTitle(), "Corvane - Ombrix [Working]");
    EXPECT_EQ(ShownText(form->startButton->text()), "Stop");
    expectEnabled(true, "while running");

    // With no connection open, Stop acts at once; the empty message list below shows no question
    // was asked.
    Click(form->startButton);  // no connection: no question
    EXPECT_FALSE(running());
    EXPECT_EQ(form->windowTitle(), "Corvane - Ombrix [Stopped]");
    EXPECT_EQ(ShownText(form->startButton->text()), "Start");
    expectEnabled(false, "after Stop");
    EXPECT_TRUE(messages.shown.isEmpty());

    // The listener is closed: nothing is accepted until the next Start.
    QTcpSocket late;
    // Stop closed the listener on this port, so the connection is refused and waitForConnected
    // fails within kWaitMs.
    late.connectToHost(QHostAddress::LocalHost, port());
    EXPECT_FALSE(late.waitForConnected(kWaitMs));

    // A second Start on the same window must work, so Stop has to leave the window ready to start
    // again.
    start();
    EXPECT_EQ(form->windowTitle(), "Corvane - Ombrix [Working]");
}

// Choices made before Start come back after Stop with their list boxes.
TEST_F(WindowFlows, StopGivesTheListBoxesTheStateOfTheirChoosers) {
    // Picks the allow-listed option, ticks replace and unticks remove (ticked at first), so after
    // Stop each list box must differ from its initial state.
    Click(form->policy->allowListedButton);
    Click(form->policy->replaceCheck);
    Click(form->policy->removeCheck);
    start();
    Click(form->startButton);
    // All four list boxes are disabled while running, so Stop must set each from its chooser:
    // allow and replace enabled, remove and add disabled.
    EXPECT_TRUE(form->policy->allowList->isEnabled());
    EXPECT_TRUE(form->policy->replaceList->isEnabled());
    EXPECT_FALSE(form->policy->removeList->isEnabled());
    EXPECT_FALSE(form->policy->addList->isEnabled());
}

TEST_F(WindowFlows, LogGetsStartAndStopRecordsAfterWhatItHeld) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Log.txt";
    {
        // The inner scope closes this file before the proxy opens it; the checks below then
        // require the proxy to append after this content, not truncate it.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier run\r\n\r\n");
    }
    Click(form->logCheck);
    EXPECT_TRUE(form->logPathBox->isEnabled());
    form->logPathBox->setText(path);
    start();
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(form->logCheck->isChecked());
    Click(form->startButton);

    const QByteArray log = ReadFile(path);
    EXPECT_TRUE(log.startsWith("earlier run\r\n\r\n")) << log.toStdString();
    // Each record is a tab-led line; an index above 0 shows the earlier content precedes the start
    // record, and the stop record must come after it and end the file.
    const int started = log.indexOf("\tOmbrix Started\r\n");
    EXPECT_GT(started, 0);
    EXPECT_GT(log.indexOf("\tOmbrix Stopped\r\n\r\n"), started);
    EXPECT_TRUE(log.endsWith("\tOmbrix Stopped\r\n\r\n"));
    EXPECT_FALSE(form->server().log().isOpen());
}

// A log path that cannot be used: the user is told which and why, logging is
// switched off, and the proxy serves anyway. A FIFO must not hang the window
// waiting for a reader.
TEST_F(WindowFlows, LogPathThatCannotBeOpenedRunsWithoutALog) {
    QTemporaryDir dir;
    const QString fifo = dir.path() + "/fifo";
    // mkfifo returns 0 on success. Opening a FIFO for writing blocks until a reader opens it,
    // which is the hang this case must not produce.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Each case pairs a path with a fragment the message detail must contain: a file in a missing
    // folder, the folder itself and the FIFO.
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {dir.path() + "/missing/Log.txt", "No such file"},
        {dir.path(), "names a folder"},
        {fifo, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // One window serves every case, so each round clears the recorded messages, ticks logging
        // again because the failure unticked it, and ends with Stop.
        messages.shown.clear();
        Click(form->logCheck);
        form->logPathBox->setText(c.path);
        start();

        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].kind, Shown::Error);
        EXPECT_EQ(messages.shown[0].text, "Invalid log file path.\r\nServer doesn't log.");
        EXPECT_TRUE(messages.shown[0].detail.contains(c.path));
        EXPECT_TRUE(messages.shown[0].detail.contains(c.reason))
            << messages.shown[0].detail.toStdString();
        EXPECT_FALSE(form->logCheck->isChecked());
        EXPECT_FALSE(form->logPathBox->isEnabled());
        EXPECT_EQ(form->windowTitle(), "Corvane - Ombrix [Working]");
        // After the modal message the focus must return to Start/Stop.
        EXPECT_TRUE(form->startButton->hasFocus()) << "focus left Start/Stop after the message";

        // A fresh origin per case; a non-empty forwarded head shows the proxy serves with no log.
        OriginServer origin;
        EXPECT_FALSE(ForwardedHead(port(), origin, "Accept: */*\r\n").isEmpty())
            << "the proxy does not serve";

        Click(form->startButton);
        EXPECT_FALSE(form->logCheck->isChecked());
        EXPECT_TRUE(form->logCheck->isEnabled());
    }
    // None of the failed opens may create the file in the missing folder.
    EXPECT_FALSE(QFile::exists(dir.path() + "/missing/Log.txt"));
}

TEST_F(WindowFlows, StopWithActiveConnectionsAsksAndNoKeepsServing) {
    start();
    IdleBrowser browser(port());
    WaitForCount(*form, "1");

    // answers are the replies ScriptedMessages gives to questions, in order; false is No.
    messages.answers = {false};
    Click(form->startButton);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].kind, Shown::Question);
    EXPECT_EQ(messages.shown[0].text, kStopQuestion);
    EXPECT_TRUE(running());
    EXPECT_EQ(form->windowTitle(), "Corvane - Ombrix [Working]");
    EXPECT_EQ(ShownText(form->startButton->text()), "Stop");
    // No leaves the running state untouched, the port box still disabled included.
    EXPECT_FALSE(form->portBox->isEnabled());

    messages.answers = {true};
    Click(form->startButton);
    EXPECT_FALSE(running());
    // The count is checked as soon as Click returns, so Stop must have closed the held connection
    // by then.
    EXPECT_EQ(form->threadCount->text(), "0");
    EXPECT_EQ(form->windowTitle(), "Corvane - Ombrix [Stopped]");
}

// While the core closes the connections the window shows it is stopping and
// gives nothing back to the user yet; the settings return only afterwards.
TEST_F(WindowFlows, StopShowsStoppingWhileTheConnectionsClose) {
    start();
    IdleBrowser browser(port());
    WaitForCount(*form, "1");
    struct Seen {
        QString title;
        bool command1Enabled;
        bool txtPortEnabled;
        bool listening;
    };
    QList<Seen> seen;
    // Records the window's state at each new thread count, with the form as context so the
    // connection ends with the window. Sender and receiver share a thread, so the slot runs inside
    // the emit, during Stop.
    QObject::connect(&form->server(), &ProxyServer::threadCountChanged, form.get(), [&] {
        seen.append({form->windowTitle(), form->startButton->isEnabled(),
                     form->portBox->isEnabled(), running()});
    });
    messages.answers = {true};
    Click(form->startButton);
    // At least one count change must happen inside Stop, and the last must see the stopping title,
    // Start/Stop and the port box disabled, and no listener.
    ASSERT_FALSE(seen.isEmpty()) << "the count was not refreshed by Stop";
    EXPECT_EQ(seen.last().title, "Corvane - Ombrix [Stopping...]");
    EXPECT_FALSE(seen.last().command1Enabled);
    EXPECT_FALSE(seen.last().txtPortEnabled);
    EXPECT_FALSE(seen.last().listening);
    // Once Click returns, the stopped title and the settings are back.
    EXPECT_EQ(form->windowTitle(), "Corvane - Ombrix [Stopped]");
    EXPECT_TRUE(form->portBox->isEnabled());
}

// Exit and closing the window ask the same question; No changes nothing.
TEST_F(WindowFlows, ExitAndCloseAskFirst) {
    // useExitButton picks the Exit button over close(); answer is the scripted reply to the
    // question.
    struct Case {
        const char* what;
        bool useExitButton;
        bool startFirst;
        bool holdConnection;
        bool answer;
    };
    const Case cases[] = {
        {"Exit, stopped, No", true, false, false, false},
        {"Exit, stopped, Yes", true, false, false, true},
        {"Exit, running with a connection, No", true, true, true, false},
        {"Exit, running with a connection, Yes", true, true, true, true},
        {"close, stopped, No", false, false, false, false},
        {"close, running, Yes", false, true, false, true},
    };
    // Each case builds its own window and script instead of the fixture's, so a window hidden by
    // Yes cannot affect the next case; both are destroyed at the end of the round, after the
    // browser.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMessages script;
        ProxyWindow window(script);
        window.show();
        // A free port is set before Start; the browser later connects to the number read back from
        // this box.
        window.portBox->setText(QString::number(FreePort()));
        if (c.startFirst)
            Click(window.startButton);
        std::unique_ptr<IdleBrowser> browser;
        if (c.holdConnection) {
            browser = std::make_unique<IdleBrowser>(window.portBox->text().toInt());
            WaitForCount(window, "1");
        }
        script.answers = {c.answer};
        // close() returns false when the close is refused, so it must equal the answer.
        if (c.useExitButton)
            Click(window.exitButton);
        else
            EXPECT_EQ(window.close(), c.answer);

        ASSERT_EQ(script.shown.size(), 1);
        EXPECT_EQ(script.shown[0].kind, Shown::Question);
        // Only holdConnection chooses the longer question; "close, running, Yes" runs with no
        // connection and expects the plain one.
        EXPECT_EQ(script.shown[0].text, c.holdConnection ? kExitActiveQuestion : kExitQuestion);
        EXPECT_EQ(window.isVisible(), !c.answer);
        // Yes stops the server as well as hiding the window; No leaves it listening if it was
        // started.
        EXPECT_EQ(window.server().isListening(), c.startFirst && !c.answer);
    }
}

TEST_F(WindowFlows, ExitWhileLoggingWritesTheStopRecordFirst) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Log.txt";
    Click(form->logCheck);
    form->logPathBox->setText(path);
    start();
    messages.answers = {true};
    Click(form->exitButton);
    EXPECT_FALSE(form->isVisible());
    // The stop record must end the log even though the window exited instead of Stop being
    // clicked.
    EXPECT_TRUE(ReadFile(path).endsWith("\tOmbrix Stopped\r\n\r\n"));
}

// Settings Start cannot use: a message, and the user can correct them at once.
TEST_F(WindowFlows, UnusableSettingsLeaveTheProxyStopped) {
    // Port 0 lets the system choose a free port; holding it open makes it taken for the case that
    // uses it.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    struct Case {
        QString port;
        QString maxThreads;
        QString message;  // how the message begins
    };
    // The port cases cover a word, 0, one above 65535, an empty box and the taken port, whose
    // message must name it. The Max Threads cases use a free port, so only that setting is wrong.
    // Only the start of each message is compared.
    const Case cases[] = {
        {"http", "255", "The port must be a whole number from 1 to 65535."},
        {"0", "255", "The port must be a whole number from 1 to 65535."},
        {"65536", "255", "The port must be a whole number from 1 to 65535."},
        {"", "255", "The port must be a whole number from 1 to 65535."},
        {QString::number(taken.serverPort()), "255",
         QString("The proxy cannot listen on port %1").arg(taken.serverPort())},
        {QString::number(FreePort()), "0", "Max Threads must be a whole number from 1 to 32768."},
        {QString::number(FreePort()), "lots",
         "Max Threads must be a whole number from 1 to 32768."},
        {QString::number(FreePort()), "", "Max Threads must be a whole number from 1 to 32768."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(("port '" + c.port + "', max threads '" + c.maxThreads + "'").toStdString());
        messages.shown.clear();
        form->portBox->setText(c.port);
        form->maxThreadsBox->setText(c.maxThreads);
        Click(form->startButton);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].kind, Shown::Error);
        EXPECT_TRUE(messages.shown[0].text.startsWith(c.message))
            << messages.shown[0].text.toStdString();
        EXPECT_FALSE(running());
        // The title stays the bare one, with no state shown, since the proxy never started.
        EXPECT_EQ(form->windowTitle(), "Corvane - Ombrix");
        EXPECT_EQ(ShownText(form->startButton->text()), "Start");
        // All these stay enabled so the user can correct the setting at once; removeList is
        // enabled because remove is ticked from the start.
        for (QWidget* control :
             {static_cast<QWidget*>(form->startButton), static_cast<QWidget*>(form->portBox),
              static_cast<QWidget*>(form->maxThreadsBox), static_cast<QWidget*>(form->logCheck),
              static_cast<QWidget*>(form->policy->removeCheck),
              static_cast<QWidget*>(form->policy->removeList)})
            EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
    // Usable settings must then start normally on the same window.
    form->portBox->setText(QString::number(FreePort()));
    form->maxThreadsBox->setText("255");
    start();
}

// Unticked, the proxy answers only on loopback; ticked, on this computer's
// other addresses too. Needs an address other than loopback to try.
TEST_F(WindowFlows, AcceptingOtherComputersIsTheUsersChoice) {
    QHostAddress outside;
    // Keeps the last non-loopback IPv4 address found; only IPv4 is tried.
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            outside = address;
    if (outside.isNull())
        GTEST_SKIP() << "this machine has no address besides loopback";

    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "ticked" : "unticked");
        // Clicks only when the box differs from the wanted state, so each round runs with exactly
        // that choice.
        if (form->acceptRemoteCheck->isChecked() != ticked)
            Click(form->acceptRemoteCheck);
        start();
        QTcpSocket fromOutside;
        fromOutside.connectToHost(outside, port());
        // Unticked, the connection from the other address must fail within kWaitMs; ticked, it
        // must succeed.
        EXPECT_EQ(fromOutside.waitForConnected(kWaitMs), ticked);
        // Stop before the next round, since the accept box is disabled while running.
        Click(form->startButton);
    }
}

}  // namespace
