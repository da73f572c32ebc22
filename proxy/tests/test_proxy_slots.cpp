// Connection slots: the "Max Threads:" limit, the 503 page with the listener
// kept listening, slow heads giving way, the thread count, Stop and the
// time-outs.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

#include "proxy_net_fixture.h"

namespace {

class Slots : public ProxyNetTest {
protected:
    // A browser whose request the (silent) server holds open.
    std::unique_ptr<RawClient> busyBrowser(const QByteArray& path) {
        auto browser = std::make_unique<RawClient>(proxyPort());
        EXPECT_TRUE(browser->waitConnected());
        const int before = upstream.connectionCount();
        browser->send("GET http://" + upstream.authority() + path +
                      " HTTP/1.1\r\nHost: " + upstream.authority() + "\r\n\r\n");
        EXPECT_TRUE(WaitFor([&] {
            return upstream.connectionCount() == before + 1 &&
                   !upstream.receivedOn(before).isEmpty();
        }));
        return browser;
    }
    // A connection that finds every slot busy: it waits a few seconds for one,
    // then gets the 503 page, and its request goes nowhere.
    void expectRefused() {
        RawClient refused(proxyPort());
        EXPECT_TRUE(refused.waitConnected());
        refused.send("GET http://" + upstream.authority() +
                     "/refused HTTP/1.1\r\nHost: " + upstream.authority() + "\r\n\r\n");
        EXPECT_TRUE(refused.waitClosed());
        EXPECT_TRUE(refused.received.startsWith("HTTP/1.1 503 Service Unavailable\r\n"))
            << refused.received.left(60).toStdString();
        EXPECT_TRUE(HeadLines(refused.received).contains("Retry-After: 5"));
    }
};

TEST_F(Slots, LimitServesTwoRefusesTheThirdAndKeepsListening) {
    maxThreads = "3";
    upstream.silent = true;
    auto first = busyBrowser("/1");
    auto second = busyBrowser("/2");
    EXPECT_EQ(server.threadCount(), 2);
    expectRefused();
    EXPECT_TRUE(server.isListening());
    EXPECT_EQ(server.threadCount(), 2);
    EXPECT_EQ(upstream.connectionCount(), 2);

    // The freed slot is taken again by the next browser.
    first.reset();
    ASSERT_TRUE(WaitFor([&] { return server.threadCount() == 1; }));
    auto third = busyBrowser("/3");
    EXPECT_EQ(server.threadCount(), 2);
    EXPECT_TRUE(upstream.receivedOn(2).startsWith("GET /3 "));
}

TEST_F(Slots, SmallOrUnreadableLimitsServeOneAtATime) {
    upstream.silent = true;
    for (const char* limit : {"1", "2", "many"}) {
        SCOPED_TRACE(limit);
        maxThreads = limit;
        {
            auto only = busyBrowser(QByteArray("/") + limit);
            EXPECT_EQ(server.threadCount(), 1);
            expectRefused();
        }
        ASSERT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
    }
}

// A connection waiting for a slot gets the first one released.
TEST_F(Slots, WaitingConnectionTakesTheNextFreedSlot) {
    maxThreads = "2";
    upstream.silent = true;
    auto first = busyBrowser("/1");
    RawClient waiting(proxyPort());
    ASSERT_TRUE(waiting.waitConnected());
    waiting.send("GET http://" + upstream.authority() +
                 "/2 HTTP/1.1\r\nHost: " + upstream.authority() + "\r\n\r\n");
    QTest::qWait(300);
    EXPECT_EQ(upstream.connectionCount(), 1);
    first.reset();
    EXPECT_TRUE(WaitFor([&] { return upstream.receivedOn(1).startsWith("GET /2 "); }, 2000));
}

// Connections that send half a head hold no slot against a new browser: the
// one that has waited longest gives way (with a 408 page) and the newcomer
// is served at once, however many slow heads there are.
TEST_F(Slots, SlowHeadsGiveWayToANewBrowser) {
    maxThreads = "4";
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 6; ++i) {
        slow.push_back(std::make_unique<RawClient>(proxyPort()));
        ASSERT_TRUE(slow.back()->waitConnected());
        slow.back()->send("GET http://" + upstream.authority() + "/slow HTTP/1.1\r\nHo");
        QTest::qWait(20);
    }
    QElapsedTimer timer;
    timer.start();
    RawClient fresh(proxyPort());
    ASSERT_TRUE(fresh.waitConnected());
    fresh.send("GET http://" + upstream.authority() +
               "/fresh HTTP/1.1\r\nHost: " + upstream.authority() + "\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return fresh.received.endsWith("ok"); }, 2000));
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_EQ(upstream.connectionCount(), 1);
    // The ones that gave way were told why.
    EXPECT_TRUE(slow[0]->waitClosed());
    EXPECT_TRUE(slow[0]->received.startsWith("HTTP/1.1 408 Request Timeout\r\n"));
}

// A head must be whole within its time limit: a browser trickling one byte
// at a time is sent the 408 page, and its request goes nowhere.
TEST_F(Slots, HeadThatTakesTooLongGets408) {
    ExchangeTimeouts t = server.timeouts();
    t.headMs = 400;
    server.setTimeouts(t);
    RawClient trickle(proxyPort());
    ASSERT_TRUE(trickle.waitConnected());
    const QByteArray head = "GET http://" + upstream.authority() + "/t HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < head.size() && !trickle.closed; ++i) {
        trickle.send(head.mid(i, 1));
        QTest::qWait(50);
    }
    EXPECT_TRUE(trickle.waitClosed());
    EXPECT_TRUE(trickle.received.startsWith("HTTP/1.1 408 Request Timeout\r\n"));
    EXPECT_EQ(upstream.connectionCount(), 0);
}

// A request still waiting for a slow server is not cut by the browser's idle
// limit; an idle browser between requests is.
TEST_F(Slots, IdleLimitSparesARequestInProgress) {
    ExchangeTimeouts t = server.timeouts();
    t.idleMs = 300;
    server.setTimeouts(t);
    upstream.silent = true;
    auto waiting = busyBrowser("/slow");
    QTest::qWait(1000);
    EXPECT_FALSE(waiting->closed);
    upstream.conns[0]->socket->write(upstream.answer);
    EXPECT_TRUE(WaitFor([&] { return waiting->received.endsWith("ok"); }));
    EXPECT_TRUE(waiting->waitClosed());  // idle again: released after the limit
}

TEST_F(Slots, ThreadCountFollowsTheBrowsers) {
    upstream.silent = true;
    QList<int> counts;
    QObject::connect(&server, &ProxyServer::threadCountChanged, [&](int n) { counts << n; });
    auto onSlot0 = busyBrowser("/a");
    auto onSlot1 = busyBrowser("/b");
    EXPECT_EQ(server.threadCount(), 2);
    onSlot0.reset();
    ASSERT_TRUE(WaitFor([&] { return server.threadCount() == 1; }));
    onSlot1.reset();
    ASSERT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
    EXPECT_EQ(counts, (QList<int>{1, 2, 1, 0}));
}

TEST_F(Slots, StopClosesEverythingAndAcceptsNothingUntilListeningAgain) {
    upstream.silent = true;
    auto a = busyBrowser("/a");
    auto b = busyBrowser("/b");
    const int port = server.serverPort();
    server.stopProxy();
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.threadCount(), 0);
    EXPECT_TRUE(a->waitClosed());
    EXPECT_TRUE(b->waitClosed());

    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(WaitFor([&] { return late.state() == QAbstractSocket::UnconnectedState; }));

    QString error;
    ASSERT_TRUE(server.listen(port, &error)) << error.toStdString();
    upstream.silent = false;
    RawClient again(proxyPort());
    ASSERT_TRUE(again.waitConnected());
    again.send("GET http://" + upstream.authority() +
               "/again HTTP/1.1\r\nHost: " + upstream.authority() + "\r\n\r\n");
    EXPECT_TRUE(WaitFor([&] { return again.received.endsWith("ok"); }));
}

TEST_F(Slots, ListenRefusesBadPortsAndPortsInUse) {
    QString error;
    ProxyServer other;
    EXPECT_FALSE(other.listen(0, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(other.listen(65536, &error));
    EXPECT_FALSE(other.listen(server.serverPort(), &error));
    EXPECT_TRUE(error.contains(QString::number(server.serverPort()))) << error.toStdString();
    EXPECT_FALSE(other.isListening());
}

TEST_F(Slots, IdleBrowserIsReleased) {
    server.setTimeouts(30000, 300);
    RawClient idle(proxyPort());
    ASSERT_TRUE(idle.waitConnected());
    ASSERT_TRUE(WaitFor([&] { return server.threadCount() == 1; }));
    EXPECT_TRUE(idle.waitClosed());
    EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
}

// A listener whose queue is full ignores new connection attempts, so the
// proxy's connection to it never comes up and must end in the 504 page.
TEST_F(Slots, ServerThatNeverAcceptsGives504) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 2; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    WaitFor([&] { return fillers[0]->state() == QAbstractSocket::ConnectedState; });

    server.setTimeouts(400, 120000);
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    browser.send(QStringLiteral("GET http://127.0.0.1:%1/ HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n")
                     .arg(port)
                     .toLatin1());
    EXPECT_TRUE(browser.waitClosed());
    EXPECT_TRUE(browser.received.startsWith("HTTP/1.1 504 Gateway Timeout\r\n"))
        << browser.received.left(80).toStdString();
    EXPECT_TRUE(browser.received.contains("Error Number: 110</font>"));
    ::close(fd);
}

}  // namespace
