// The request log: records, appending across runs, owner-only files, hidden
// credentials, and the records a proxied request leaves.
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "proxy_net_fixture.h"

namespace {

// A file that cannot be opened reads as a marker text, so it fails every comparison instead of
// matching an empty expectation.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Matches "<general date>\t<rest>\r\n" and returns <rest>.
QByteArray AfterDate(const QByteArray& line) {
    const qsizetype tab = line.indexOf('\t');
    // tab > 0 needs a non-empty date before the first tab; a header-line record, which starts with
    // a tab, gives "<no date>".
    return tab > 0 ? line.mid(tab + 1) : QByteArray("<no date>");
}

TEST(RequestLog, RunsAppendAndEndWithAnEmptyLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.txt");
    {
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("earlier\r\n");
    }
    for (int run = 0; run < 2; ++run) {
        RequestLog log;
        ASSERT_TRUE(log.OpenFile(path));
        log.writeStart();
        // Given only the client address, the request record ends right after it.
        log.writeRequest("127.0.0.1");
        log.writeStop();
        log.close();
        EXPECT_FALSE(log.isOpen());
    }
    const QList<QByteArray> lines = ReadAll(path).split('\n');
    // The earlier line plus two runs of four lines each make 9 lines ending in LF; splitting on LF
    // adds an empty tenth piece after the last one.
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], "earlier\r");
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(AfterDate(lines[1 + run * 4]), "Ombrix Started\r");
        EXPECT_EQ(AfterDate(lines[2 + run * 4]), "New Request Received From\t127.0.0.1\r");
        EXPECT_EQ(AfterDate(lines[3 + run * 4]), "Ombrix Stopped\r");
        EXPECT_EQ(lines[4 + run * 4], "\r");
    }
}

TEST(RequestLog, NewFileIsOwnerOnlyAndBadPathsFail) {
    QTemporaryDir dir;
    RequestLog log;
    // A path inside folders that do not exist fails to open and leaves the log closed.
    EXPECT_FALSE(log.OpenFile(dir.filePath("missing/folder/Log.txt")));
    EXPECT_FALSE(log.isOpen());
    log.writeStart();  // skipped silently while nothing is open
    log.writeHeaderLine("Cookie: a");
    ASSERT_TRUE(log.OpenFile(dir.filePath("Log.txt")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("Log.txt")).constData(), &info), 0);
    // Masking with 0777 drops the file type bits; 0600 is read and write for the owner and nothing
    // for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(RequestLog, GeneralDateLeavesOutMidnight) {
    // Both dates come from the system locale, so the expectations hold in any locale the tests run
    // under.
    const QLocale locale = QLocale::system();
    const QDate day(2026, 3, 4);
    EXPECT_EQ(RequestLog::GeneralDate(QDateTime(day, QTime(0, 0))),
              locale.toString(day, QLocale::ShortFormat));
    const QTime time(13, 5, 9);
    EXPECT_EQ(RequestLog::GeneralDate(QDateTime(day, time)),
              locale.toString(day, QLocale::ShortFormat) + ' ' +
                  locale.toString(time, QLocale::LongFormat));
}

TEST(RequestLog, CredentialValuesAreHidden) {
    // Only the Cookie, Authorization and Proxy-Authorization names are masked, case-insensitively
    // and with spaces around the name allowed; what precedes the colon stays as written, then one
    // space and [hidden]. "Cookies" is another name and stays whole, as does a line with no colon.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"Cookie: a=1; b=2", "Cookie: [hidden]"},
        {"cookie:a=1", "cookie: [hidden]"},
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: [hidden]"},
        {"PROXY-AUTHORIZATION: Basic x", "PROXY-AUTHORIZATION: [hidden]"},
        {"Cookies: kept", "Cookies: kept"},
        {" Cookie : a", " Cookie : [hidden]"},
        {"\tauthorization:x", "\tauthorization: [hidden]"},
        {"Accept: */*", "Accept: */*"},
        {"no colon", "no colon"},
    };
    for (const auto& [line, logged] : cases)
        EXPECT_EQ(RequestLog::MaskedHeaderLine(line), logged) << line.toStdString();
}

// No received byte can start a record of its own or reach a terminal raw.
TEST(RequestLog, ControlBytesAreEscaped) {
    // Bytes below 0x20 and 0x7F become \xHH with upper-case hex, while bytes from 0x80 up, such as
    // \xe9, pass through unchanged.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"plain text", "plain text"},
        {"a\tb", "a\\x09b"},
        {"x\r\n2026\tNew Request Received From", "x\\x0D\\x0A2026\\x09New Request Received From"},
        {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
        {QByteArray("nul\0", 4), "nul\\x00"},
        {"del\x7f", "del\\x7F"},
        {"C:\\x09", "C:\\\\x09"},  // a backslash of its own is doubled, so escapes stay unambiguous
        {"caf\xe9", "caf\xe9"},
    };
    for (const auto& [text, logged] : cases)
        EXPECT_EQ(RequestLog::Escaped(text), logged) << text.toStdString();
}

class LoggedRequests : public ProxyNetTest {};

TEST_F(LoggedRequests, ThreeHeaderLinesGiveFourRecords) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.txt");
    ASSERT_TRUE(server.log().OpenFile(path));
    server.log().writeStart();
    // logHeaders is read per request: it is on for the first request and turned off before the
    // second.
    policy.logHeaders = true;

    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    // The query values and the cookie must not reach the log, and the tab in the Accept value must
    // come out escaped.
    browser.send("GET http://" + upstream.authority() + "/find?q=words&key=k3y HTTP/1.1\r\nHost: " +
                 upstream.authority() + "\r\nAccept: */*\tx\r\nCookie: session=secret\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return browser.received.endsWith("ok"); }));

    // Header logging off: the request record alone.
    policy.logHeaders = false;
    // Clearing received lets the next wait see only the second answer's "ok".
    browser.received.clear();
    browser.send("GET http://" + upstream.authority() +
                 "/2 HTTP/1.1\r\nHost: " + upstream.authority() + "\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return browser.received.endsWith("ok"); }));

    server.stopProxy();
    server.log().writeStop();
    server.log().close();

    const QByteArray text = ReadAll(path);
    EXPECT_FALSE(text.contains("secret"));
    EXPECT_FALSE(text.contains("k3y"));
    const QList<QByteArray> lines = text.split('\n');
    // Eight lines ending in CRLF, so splitting on LF leaves an empty ninth piece after the blank
    // closing line.
    ASSERT_EQ(lines.size(), 9) << text.toStdString();
    EXPECT_EQ(AfterDate(lines[0]), "Ombrix Started\r");
    // The record's older fields come first, unchanged; the request line follows.
    EXPECT_EQ(AfterDate(lines[1]), "New Request Received From\t127.0.0.1\tGET http://" +
                                       upstream.authority() + "/find?q=[hidden]&key=[hidden]\r");
    // Header-line records carry no date: three tabs and four spaces, then the line masked and
    // escaped.
    EXPECT_EQ(lines[2], "\t\t\t    Host: " + upstream.authority() + "\r");
    EXPECT_EQ(lines[3], "\t\t\t    Accept: */*\\x09x\r");
    EXPECT_EQ(lines[4], "\t\t\t    Cookie: [hidden]\r");
    EXPECT_EQ(AfterDate(lines[5]),
              "New Request Received From\t127.0.0.1\tGET http://" + upstream.authority() + "/2\r");
    EXPECT_EQ(AfterDate(lines[6]), "Ombrix Stopped\r");
    EXPECT_EQ(lines[7], "\r");
    EXPECT_EQ(lines[8], "");
}

// A head that cannot be read has no request line: its record ends where the
// older records always ended.
TEST_F(LoggedRequests, UnreadableHeadKeepsTheBareRecord) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.txt");
    ASSERT_TRUE(server.log().OpenFile(path));
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    // The length is given so the literal keeps its NUL byte, which makes the head unreadable and
    // draws a 400.
    browser.send(QByteArray("GET /\0 HTTP/1.1\r\n\r\n", 18));
    ASSERT_TRUE(browser.waitClosed());
    EXPECT_TRUE(browser.received.startsWith("HTTP/1.1 400"));
    server.log().close();
    // writeStart is never called here, so the file holds the bare request record alone, ending
    // after the client address.
    EXPECT_EQ(AfterDate(ReadAll(path)), "New Request Received From\t127.0.0.1\r\n");
}

}  // namespace
