// Hostile or broken browsers: each gets the 400 page or a closed connection,
// the proxy keeps serving, and nothing reaches any server.
#include <QRandomGenerator>

#include <sys/socket.h>

#include "proxy_net_fixture.h"

namespace {

struct BadInput {
    const char* name;
    QByteArray bytes;
    bool browserCloses;  // the browser hangs up after sending
    bool expect400;      // otherwise: the connection just ends
};

QByteArray Garbage(qsizetype n) {
    // Control bytes only: no blank, no colon, so it can never read as a request.
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = static_cast<char>(QRandomGenerator::global()->bounded(1, 31));
    return out.replace('\r', '\x01').replace('\n', '\x02');
}

class BadInputs : public ProxyNetTest {};

TEST_F(BadInputs, NeverCrashNeverForward) {
    const QByteArray host = upstream.authority();
    const QByteArray target = "GET http://" + host + "/ HTTP/1.1\r\n";
    const BadInput cases[] = {
        {"no head at all", {}, true, false},
        {"blank lines only", "\r\n\r\n\r\n", true, false},
        {"binary garbage with a blank line", Garbage(3000) + "\r\n\r\n", false, true},
        {"binary garbage without end", Garbage(70 * 1024), false, true},
        {"1 MiB head", target + "X-Big: " + QByteArray(1024 * 1024, 'a') + "\r\n\r\n", false, true},
        {"content-length -1",
         "POST http://" + host + "/ HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: -1\r\n\r\n",
         false, true},
        {"content-length too big",
         "POST http://" + host + "/ HTTP/1.1\r\nHost: " + host +
             "\r\nContent-Length: 9223372036854775808\r\n\r\nabc",
         false, true},
        {"two content-lengths",
         "POST http://" + host + "/ HTTP/1.1\r\nHost: " + host +
             "\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
         false, true},
        {"host port 70000", "GET / HTTP/1.1\r\nHost: 127.0.0.1:70000\r\n\r\n", false, true},
        {"URL port 70000", "GET http://127.0.0.1:70000/ HTTP/1.1\r\nHost: " + host + "\r\n\r\n",
         false, true},
        {"no host at all", "GET /index.html HTTP/1.1\r\nAccept: */*\r\n\r\n", false, true},
        {"request line without version", "GET /\r\nHost: " + host + "\r\n\r\n", false, true},
        {"disconnect mid-head", target + "Host: " + host + "\r\nAcc", true, false},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient browser(proxyPort());
        ASSERT_TRUE(browser.waitConnected());
        if (!c.bytes.isEmpty())
            browser.send(c.bytes);
        if (c.browserCloses) {
            ASSERT_TRUE(WaitFor(
                [&] { return server.threadCount() == 1 && browser.socket.bytesToWrite() == 0; }));
            browser.socket.disconnectFromHost();
        }
        EXPECT_TRUE(browser.waitClosed());
        if (c.expect400) {
            // A browser still sending when the page goes out may see its
            // connection reset instead; what it does get must be the page.
            if (!browser.received.isEmpty() || c.bytes.size() < 64 * 1024) {
                EXPECT_TRUE(browser.received.startsWith("HTTP/1.1 400 Bad Request\r\n"))
                    << browser.received.left(60).toStdString();
            }
        } else {
            EXPECT_TRUE(browser.received.isEmpty());
        }
        EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
    }
    EXPECT_EQ(upstream.connectionCount(), 0);

    // Still serving afterwards.
    RawClient good(proxyPort());
    good.send(target + "Host: " + host + "\r\n\r\n");
    EXPECT_TRUE(WaitFor([&] { return good.received.endsWith("ok"); }));
}

// A browser that goes away in the middle of a body: its server connection
// (the right one, which got the part sent so far) is closed with it.
TEST_F(BadInputs, BrowserGoneMidBodyReleasesBothSides) {
    upstream.silent = true;
    {
        RawClient browser(proxyPort());
        ASSERT_TRUE(browser.waitConnected());
        browser.send("POST http://" + upstream.authority() + "/up HTTP/1.1\r\nHost: " +
                     upstream.authority() + "\r\nContent-Length: 100\r\n\r\n0123");
        ASSERT_TRUE(WaitFor([&] { return upstream.receivedOn(0).endsWith("0123"); }));
    }
    EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0 && upstream.conns[0]->closed; }));
    EXPECT_EQ(upstream.connectionCount(), 1);
}

// A browser that resets its connection (no orderly close) is released too.
TEST_F(BadInputs, BrowserResetReleasesTheSlot) {
    upstream.silent = true;
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    browser.send("GET http://" + upstream.authority() +
                 "/r HTTP/1.1\r\nHost: " + upstream.authority() + "\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return !upstream.receivedOn(0).isEmpty(); }));
    const linger reset{1, 0};
    ::setsockopt(static_cast<int>(browser.socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                 sizeof reset);
    browser.socket.abort();
    EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0 && upstream.conns[0]->closed; }));
}

// What follows a request's declared body is the next request, never more body
// for this server: it is rewritten and sent as a request of its own once the
// first answer is complete.
TEST_F(BadInputs, BytesPastTheBodyAreNotForwardedAsBody) {
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    const QByteArray host = upstream.authority();
    browser.send("POST http://" + host + "/p HTTP/1.1\r\nHost: " + host +
                 "\r\nContent-Length: 3\r\n\r\nabc" + "GET http://" + host +
                 "/next HTTP/1.1\r\nHost: " + host + "\r\nCookie: c=1\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return browser.received.count("\r\n\r\nok") == 2; }));
    EXPECT_EQ(upstream.receivedOn(0), "POST /p HTTP/1.1\r\nHost: " + host +
                                          "\r\nContent-Length: 3\r\n\r\nabc"
                                          "GET /next HTTP/1.1\r\nHost: " +
                                          host + "\r\n\r\n");
}

}  // namespace
