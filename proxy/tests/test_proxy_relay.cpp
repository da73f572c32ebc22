// The proxy end to end on loopback: curl or a hand-made browser connection in
// front, a recording upstream server behind.
#include <QCryptographicHash>
#include <QTemporaryDir>

#include "core/error_page.h"
#include "proxy_net_fixture.h"

namespace {

// Relay adds nothing to ProxyNetTest; each test drives its `server`, `upstream` and `policy`
// members and its RunCurl and RawClient helpers.
class Relay : public ProxyNetTest {};

TEST_F(Relay, CurlGetIsRewrittenAndAnswered) {
    upstream.answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
    // The absolute URL must reach the server in origin form ("/a/b.html?q=1"), and the Cookie
    // header must be dropped while X-Kept passes through unchanged.
    const CurlResult r = RunCurl({"-x", proxyUrl(), "-H", "Cookie: secret=1", "-H", "X-Kept: yes",
                                  "http://" + upstream.authority() + "/a/b.html?q=1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "hello");
    ASSERT_EQ(upstream.connectionCount(), 1);
    const QList<QByteArray> lines = HeadLines(upstream.receivedOn(0));
    EXPECT_EQ(lines.value(0), "GET /a/b.html?q=1 HTTP/1.1");
    EXPECT_TRUE(lines.contains("Host: " + upstream.authority()));
    EXPECT_TRUE(lines.contains("X-Kept: yes"));
    for (const QByteArray& line : lines) {
        EXPECT_FALSE(line.startsWith("Cookie")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("User-Agent")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("Proxy-Connection")) << line.toStdString();
    }
    // The answer says Connection: close, so once curl is done the slot must be given back and the
    // count return to zero.
    EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
}

// The same curl command runs before and after the policy changes, so any difference between the
// two heads the server recorded comes from the policy read at that request.
TEST_F(Relay, PolicyIsReadAtEachRequest) {
    upstream.closeAfterAnswer = true;
    ASSERT_EQ(
        RunCurl({"-x", proxyUrl(), "-H", "X-Secret: 1", "http://" + upstream.authority() + "/"})
            .exitCode,
        0);
    // removeText names the header to drop, and addOn appends a Via line, which the assertions
    // below expect as the last line of the second head.
    policy.removeText = "X-Secret";
    policy.addOn = true;
    ASSERT_EQ(
        RunCurl({"-x", proxyUrl(), "-H", "X-Secret: 1", "http://" + upstream.authority() + "/"})
            .exitCode,
        0);
    // closeAfterAnswer makes the server close after each answer, so the second request needs a
    // connection of its own and the heads land on connections 0 and 1.
    ASSERT_EQ(upstream.connectionCount(), 2);
    EXPECT_TRUE(HeadLines(upstream.receivedOn(0)).contains("X-Secret: 1"));
    const QList<QByteArray> second = HeadLines(upstream.receivedOn(1));
    EXPECT_FALSE(second.contains("X-Secret: 1"));
    EXPECT_EQ(second.last(), "Via: Ombrix 1.0");
}

TEST_F(Relay, PostBodyInTwoChunks) {
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    const QByteArray head = "POST http://" + upstream.authority() +
                            "/form HTTP/1.1\r\nHost: " + upstream.authority() +
                            "\r\nContent-Length: 10\r\n\r\n";
    // Content-Length says 10 and only 4 body bytes go now; the other 6 follow once the server has
    // seen the first part.
    browser.send(head + "0123");
    // The head and the first body bytes go out before the rest has arrived.
    ASSERT_TRUE(WaitFor([&] { return upstream.receivedOn(0).endsWith("0123"); }));
    browser.send("456789");
    // The default upstream answer ends in "ok", so seeing it means the whole 10-byte body was
    // forwarded.
    ASSERT_TRUE(WaitFor([&] { return browser.received.endsWith("ok"); }));
    ASSERT_EQ(upstream.connectionCount(), 1);
    // The server must get the head with only the request target shortened to its path, followed by
    // both body parts joined in order.
    EXPECT_EQ(upstream.receivedOn(0), "POST /form HTTP/1.1\r\nHost: " + upstream.authority() +
                                          "\r\nContent-Length: 10\r\n\r\n0123456789");
}

TEST_F(Relay, HeadSplitAcrossChunks) {
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    const QByteArray request = "GET http://" + upstream.authority() +
                               "/split HTTP/1.1\r\nHost: " + upstream.authority() +
                               "\r\nAccept: */*\r\n\r\n";
    // Cutting just before "Accept" ends the first chunk on a line break in the middle of the head.
    const qsizetype cut = request.indexOf("Accept");
    browser.send(request.left(cut));
    // Waiting until the slot is taken and the first chunk has left the socket makes the proxy read
    // it alone, before the rest arrives.
    ASSERT_TRUE(
        WaitFor([&] { return server.threadCount() == 1 && browser.socket.bytesToWrite() == 0; }));
    // Splitting "Acc" from "ept" also cuts a header name across two reads.
    browser.send(request.mid(cut, 3));
    browser.send(request.mid(cut + 3));
    ASSERT_TRUE(WaitFor([&] { return browser.received.endsWith("ok"); }));
    EXPECT_EQ(upstream.receivedOn(0),
              "GET /split HTTP/1.1\r\nHost: " + upstream.authority() + "\r\nAccept: */*\r\n\r\n");
}

TEST_F(Relay, SecondRequestOnTheSameBrowserConnection) {
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    const QByteArray get = "GET http://" + upstream.authority() +
                           "/%1 HTTP/1.1\r\nHost: " + upstream.authority() + "\r\n\r\n";
    // get is const and replace() works in place, so each request is built from a fresh copy.
    browser.send(QByteArray(get).replace("%1", "one"));
    ASSERT_TRUE(WaitFor([&] { return browser.received.endsWith("ok"); }));
    // Clearing the buffer makes the next wait see the second answer's "ok", not the first one's.
    browser.received.clear();
    browser.send(QByteArray(get).replace("%1", "two"));
    ASSERT_TRUE(WaitFor([&] { return browser.received.endsWith("ok"); }));
    // The server kept its connection, so the second request goes on it.
    ASSERT_EQ(upstream.connectionCount(), 1);
    EXPECT_TRUE(upstream.receivedOn(0).startsWith("GET /one "));
    EXPECT_TRUE(upstream.receivedOn(0).contains("\r\n\r\nGET /two "));
    EXPECT_FALSE(browser.closed);
}

// A server that closes after each answer: the next request on the same
// browser connection gets a server connection of its own.
TEST_F(Relay, SecondRequestAfterTheServerClosedGoesOnANewConnection) {
    upstream.answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    const QByteArray get = "GET http://" + upstream.authority() +
                           "/%1 HTTP/1.1\r\nHost: " + upstream.authority() + "\r\n\r\n";
    // Both requests go in one write, so the proxy holds the second while the first is answered.
    browser.send(QByteArray(get).replace("%1", "one") + QByteArray(get).replace("%1", "two"));
    // Each answer ends in a blank line followed by "ok", so a count of 2 means both were delivered
    // on the one browser connection.
    ASSERT_TRUE(WaitFor([&] { return browser.received.count("\r\n\r\nok") == 2; }));
    ASSERT_EQ(upstream.connectionCount(), 2);
    EXPECT_TRUE(upstream.receivedOn(0).startsWith("GET /one "));
    EXPECT_TRUE(upstream.receivedOn(1).startsWith("GET /two "));
    EXPECT_TRUE(WaitFor([&] { return upstream.conns[0]->closed; }));
}

// The server writes a large answer and closes at once; the browser reads only
// a little at a time, so the proxy must hold the server back and still
// deliver every byte before it releases the slot.
TEST_F(Relay, LargeAnswerArrivesWholeWhenTheServerClosesEarly) {
    QByteArray payload(4 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>((i * 7919) >> 3);
    upstream.answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(payload.size()) +
                      "\r\n\r\n" + payload;
    upstream.closeAfterAnswer = true;

    RawClient browser(proxyPort(), 64 * 1024);
    // With autoRead off the browser takes only 64 KiB per turn of the wait loop below, so the
    // proxy meets a slow reader.
    browser.autoRead = false;
    ASSERT_TRUE(browser.waitConnected());
    browser.send("GET http://" + upstream.authority() +
                 "/big HTTP/1.1\r\nHost: " + upstream.authority() + "\r\n\r\n");
    QByteArray got;
    ASSERT_TRUE(WaitFor(
        [&] {
            got += browser.socket.read(64 * 1024);
            // The loop stops only when the connection is closed and nothing remains unread, so
            // bytes still buffered after the close are collected too.
            return browser.closed && browser.socket.bytesAvailable() == 0;
        },
        120000));
    EXPECT_TRUE(upstream.conns[0]->closed);
    // Sizes are compared first so a short answer fails with a small message instead of a 4 MiB
    // dump.
    ASSERT_EQ(BodyOf(got).size(), payload.size());
    EXPECT_TRUE(BodyOf(got) == payload);
    EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
}

TEST_F(Relay, CurlDownloadsLargeFileIntact) {
    QByteArray payload(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 31 + (i >> 9));
    upstream.answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(payload.size()) +
                      "\r\n\r\n" + payload;
    upstream.closeAfterAnswer = true;
    // The temporary directory and the downloaded file are removed when `dir` goes out of scope.
    QTemporaryDir dir;
    const QString file = dir.filePath("out.bin");
    ASSERT_EQ(
        RunCurl({"-x", proxyUrl(), "-o", file, "http://" + upstream.authority() + "/f"}).exitCode,
        0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing SHA-256 digests checks all 3 MiB plus 17 bytes while keeping failure output short.
    EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(payload, QCryptographicHash::Sha256));
}

TEST_F(Relay, RefusedServerPortGivesTheErrorPage) {
    // A port that was just listened on and closed again refuses connections.
    quint16 closedPort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const QString target = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort);
    // -i puts the response head into r.out, so HeadLines and BodyOf can read it; curl exits with 0
    // on a 502 because -f is not given.
    const CurlResult r = RunCurl({"-x", proxyUrl(), "-i", target});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = HeadLines(r.out);
    EXPECT_EQ(lines.value(0), "HTTP/1.1 502 Bad Gateway");
    EXPECT_TRUE(lines.contains("Content-Type: text/html"));
    EXPECT_TRUE(lines.contains("Connection: close"));
    const QByteArray body = BodyOf(r.out);
    // The Content-Length header must match the length of the body that actually arrived.
    EXPECT_TRUE(lines.contains("Content-Length: " + QByteArray::number(body.size())));
    EXPECT_TRUE(body.startsWith("<head><title>Error</title></head>"));
    // The page reports the error number from the refused connection.
    EXPECT_TRUE(body.contains("Error Number: 111</font>"));
    EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
}

TEST_F(Relay, HeadWithoutColonGets400AndReachesNoServer) {
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    browser.send("GET http://" + upstream.authority() + "/ HTTP/1.1\r\nHost: " +
                 upstream.authority() + "\r\nthis line has no colon\r\n\r\n");
    // A head line without a colon makes the request malformed: the proxy must answer 400 and close
    // without opening any server connection.
    ASSERT_TRUE(browser.waitClosed());
    EXPECT_TRUE(browser.received.startsWith("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_TRUE(BodyOf(browser.received).contains("Error Number: 400</font>"));
    EXPECT_EQ(upstream.connectionCount(), 0);
}

TEST_F(Relay, ReleasedWhenTheBrowserCloses) {
    // A silent server never answers, so the exchange stays open and holds its slot until the
    // browser leaves.
    upstream.silent = true;
    {
        RawClient browser(proxyPort());
        ASSERT_TRUE(browser.waitConnected());
        browser.send("GET http://" + upstream.authority() +
                     "/wait HTTP/1.1\r\nHost: " + upstream.authority() + "\r\n\r\n");
        ASSERT_TRUE(WaitFor(
            [&] { return upstream.connectionCount() == 1 && !upstream.receivedOn(0).isEmpty(); }));
        EXPECT_EQ(server.threadCount(), 1);
    }
    EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
    EXPECT_TRUE(WaitFor([&] { return upstream.conns[0]->closed; }));
}

TEST_F(Relay, ConnectTunnelCarriesBytesBothWays) {
    // The echo server answers every chunk it receives with "echo:" followed by the same bytes.
    upstream.echo = true;
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    // "early" shares the write with the CONNECT head, so bytes that follow the head must be
    // forwarded, not discarded.
    browser.send("CONNECT " + upstream.authority() + " HTTP/1.1\r\nHost: " + upstream.authority() +
                 "\r\n\r\nearly");
    ASSERT_TRUE(WaitFor([&] { return browser.received.endsWith("echo:early"); }));
    EXPECT_TRUE(browser.received.startsWith("HTTP/1.1 200 Connection established\r\n\r\n"));
    browser.received.clear();
    // The explicit length keeps the leading NUL byte in the array; the blank line and request-like
    // text inside must cross the tunnel without being parsed.
    const QByteArray binary("\x00\x16\x03\x01\r\n\r\nGET / HTTP/1.1\r\n\r\n", 22);
    browser.send(binary);
    ASSERT_TRUE(WaitFor([&] { return browser.received == "echo:" + binary; }));
    // The server sees both writes in order on the one connection.
    EXPECT_EQ(upstream.receivedOn(0), "early" + binary);
    // Closing from the server side must close the browser's connection and release the slot.
    upstream.conns[0]->socket->disconnectFromHost();
    EXPECT_TRUE(browser.waitClosed());
    EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
}

// Browsers on ::1 are served too, and an IPv6 literal Host reaches a server
// listening on ::1.
TEST_F(Relay, Ipv6LoopbackBothSides) {
    UpstreamServer v6(QHostAddress(QHostAddress::LocalHostIPv6));
    // A port of 0 means the listen on ::1 failed.
    if (v6.port() == 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    const QByteArray host = "[::1]:" + QByteArray::number(v6.port());
    RawClient browser(proxyPort(), 0, QHostAddress(QHostAddress::LocalHostIPv6));
    ASSERT_TRUE(browser.waitConnected());
    browser.send("GET http://" + host + "/six HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return browser.received.endsWith("ok"); }));
    // The brackets of the IPv6 literal stay in the Host line, and the target is shortened to
    // "/six".
    EXPECT_EQ(v6.receivedOn(0), "GET /six HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
}

TEST_F(Relay, ErrorPageIsTheDesignedHtml) {
    const QByteArray expected =
        "<head><title>Error</title></head><body bgcolor=#77B8FF><table border=1 cellpadding=2 "
        "style=\"border-collapse: "
        "collapse\" bordercolor=0 width=90% cellspacing=3 align=center><tr><td width=100%><table "
        "border=1 "
        "style=\"border-collapse: collapse\" bordercolor=#0000FF width=100% bgcolor=#5BA9FF "
        "height=148><tr><td "
        "width=100% height=21><b><font face=Arial size=4 color=#FFFFFF>Error Number: "
        "-2</font></b></td></tr><tr><td "
        "width=100% bgcolor=#AED5FF height=92><p><b><font face=Arial size=2 color=#0055B3>Host not "
        "found</font></b></p></td></tr><tr><td width=100% bgcolor=#AED5FF height=18><b><font "
        "face=Arial size=2 "
        "color=#E6F1FF>Ombrix 1.0</font></b></td></tr></table></td></tr></table></body>";
    // Comparing whole strings pins the page markup byte for byte.
    EXPECT_EQ(ErrorPageHtml(-2, "Host not found"), expected);
    const QByteArray response = ErrorResponse(504, 110, "Connection timed out");
    EXPECT_TRUE(response.startsWith("HTTP/1.1 504 Gateway Timeout\r\n"));
    // The full response is the status line and headers, a blank line, then the same page that
    // ErrorPageHtml builds.
    EXPECT_TRUE(response.endsWith("\r\n\r\n" + ErrorPageHtml(110, "Connection timed out")));
    // The message text is HTML-escaped before it goes into the page.
    EXPECT_TRUE(ErrorPageHtml(1, "<script>").contains("&lt;script&gt;"));
}

}  // namespace
