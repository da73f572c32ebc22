// Large answers, through the splice relay and through the buffered path (the
// relay turned off): every byte in order, the server held back by a browser
// that does not read, and both ends of the exchange closing at awkward times.
#include <QFile>
#include <QTcpServer>

#include <sys/socket.h>

#include <functional>
#include <memory>

#include "core/splice_relay.h"
#include "proxy_net_fixture.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;

char PatternByte(qint64 i) {
    return static_cast<char>((i * 7919 + (i >> 13)) & 0xff);
}

// A server that answers each request with a Content-Length body of `bodySize`
// pattern bytes, written as its socket drains, so that a large answer never
// sits whole in memory. It can close when done, reset the connection part way,
// or keep it open for the next request.
class StreamingServer : public QObject {
public:
    qint64 bodySize = 0;
    bool closeAtEnd = false;
    qint64 resetAfter = -1;  // body bytes; -1: never
    qint64 bodyWritten = 0;  // of the current answer
    int requests = 0;
    bool peerClosed = false;
    quint16 port = 0;
    QByteArray lastBody;  // of the last whole request

    StreamingServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        port = server_.serverPort();
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                socket_ = s;
                received_.clear();
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
                QObject::connect(s, &QTcpSocket::bytesWritten, this, [this, s] { feed(s); });
                QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    if (s == socket_)
                        peerClosed = true;
                });
                onData(s);
            }
        });
    }
    QByteArray authority() const { return "127.0.0.1:" + QByteArray::number(server_.serverPort()); }

private:
    void onData(QTcpSocket* s) {
        received_ += s->readAll();
        if (!HoldsWholeMessage(received_))
            return;
        lastBody = BodyOf(received_);
        received_.clear();
        ++requests;
        peerClosed = false;
        bodyWritten = 0;
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bodySize) + "\r\n\r\n");
        feed(s);
    }
    void feed(QTcpSocket* s) {
        if (s != socket_ || s->state() != QAbstractSocket::ConnectedState)
            return;
        while (s->bytesToWrite() < kMiB && bodyWritten < bodySize) {
            if (resetAfter >= 0 && bodyWritten >= resetAfter) {
                s->flush();
                const linger reset{1, 0};
                ::setsockopt(static_cast<int>(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                             sizeof reset);
                s->abort();
                return;
            }
            const qint64 n = std::min<qint64>(256 * 1024, bodySize - bodyWritten);
            QByteArray chunk(n, Qt::Uninitialized);
            for (qint64 i = 0; i < n; ++i)
                chunk[i] = PatternByte(bodyWritten + i);
            bodyWritten += n;
            s->write(chunk);
        }
        if (closeAtEnd && bodyWritten == bodySize && s->bytesToWrite() == 0)
            s->disconnectFromHost();
    }
    QTcpServer server_;
    QTcpSocket* socket_ = nullptr;
    QByteArray received_;
};

// Connections in TIME_WAIT towards a local port, from the system's table.
int TimeWaitTowards(quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray remote = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[2].endsWith(remote) && fields[3] == "06")
            ++count;
    }
    return count;
}

// The body received so far, checked against the pattern as it comes.
struct BodyCheck {
    QByteArray head;
    qint64 bodyBytes = 0;
    qint64 firstWrong = -1;

    void add(const QByteArray& bytes) {
        qsizetype from = 0;
        if (!head.endsWith("\r\n\r\n")) {
            const qsizetype end = (head + bytes).indexOf("\r\n\r\n");
            if (end < 0) {
                head += bytes;
                return;
            }
            from = end + 4 - head.size();
            head += bytes.left(from);
        }
        for (qsizetype i = from; i < bytes.size(); ++i, ++bodyBytes) {
            if (firstWrong < 0 && bytes[i] != PatternByte(bodyBytes))
                firstWrong = bodyBytes;
        }
    }
};

class LargeAnswers : public ProxyNetTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (GetParam() && !SpliceRelay::Available())
            GTEST_SKIP() << "this system cannot splice between sockets";
        SpliceRelay::SetAllowed(GetParam());
        ProxyNetTest::SetUp();
        server.setConnectPorts({origin.port});
    }
    void TearDown() override {
        ProxyNetTest::TearDown();
        SpliceRelay::SetAllowed(true);
    }
    QByteArray get(const QByteArray& path) const {
        return "GET http://" + origin.authority() + path +
               " HTTP/1.1\r\nHost: " + origin.authority() + "\r\n\r\n";
    }
    // Reads at most `step` bytes each time the loop turns until `done` holds.
    bool readUntil(RawClient& browser, BodyCheck& check, qint64 step,
                   const std::function<bool()>& done) {
        return WaitFor(
            [&] {
                check.add(browser.socket.read(step));
                return done();
            },
            120000);
    }
    StreamingServer origin;
};

// A browser reading in small steps while the server writes 24 MiB and closes
// at once: the proxy holds the server back and still delivers every byte in
// order before it releases the slot.
TEST_P(LargeAnswers, SlowReaderGetsEveryByteOfAnAnswerTheServerClosedEarly) {
    origin.bodySize = 24 * kMiB + 5;
    origin.closeAtEnd = true;
    RawClient browser(proxyPort(), 256 * 1024);
    browser.autoRead = false;
    ASSERT_TRUE(browser.waitConnected());
    browser.send(get("/whole"));
    BodyCheck check;
    ASSERT_TRUE(readUntil(browser, check, 128 * 1024,
                          [&] { return browser.closed && browser.socket.bytesAvailable() == 0; }));
    EXPECT_TRUE(check.head.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(check.bodyBytes, origin.bodySize);
    EXPECT_EQ(check.firstWrong, -1);
    EXPECT_TRUE(origin.peerClosed);
    EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
}

// A server that keeps its connection: the next request on the same browser
// connection ends the first exchange and gets an answer of its own. The
// proxy closes the first server connection with a reset, leaving no
// TIME_WAIT entry behind.
TEST_P(LargeAnswers, NextRequestAfterALargeAnswerOnAKeptConnection) {
    origin.bodySize = 6 * kMiB;
    RawClient browser(proxyPort());
    browser.autoRead = false;
    ASSERT_TRUE(browser.waitConnected());
    for (int round = 1; round <= 2; ++round) {
        browser.send(get("/round" + QByteArray::number(round)));
        BodyCheck check;
        ASSERT_TRUE(readUntil(browser, check, 1024 * 1024,
                              [&] { return check.bodyBytes >= origin.bodySize || browser.closed; }))
            << "round " << round;
        EXPECT_EQ(check.bodyBytes, origin.bodySize) << "round " << round;
        EXPECT_EQ(check.firstWrong, -1) << "round " << round;
        EXPECT_EQ(origin.requests, round);
    }
    EXPECT_FALSE(browser.closed);
    EXPECT_EQ(server.threadCount(), 1);
    EXPECT_EQ(TimeWaitTowards(origin.port), 0);
}

// The browser leaves part way: the slot is released and the server's
// connection closed with it.
TEST_P(LargeAnswers, BrowserLeavingPartWayClosesTheServerConnection) {
    origin.bodySize = 512 * kMiB;
    {
        RawClient browser(proxyPort());
        browser.autoRead = false;
        ASSERT_TRUE(browser.waitConnected());
        browser.send(get("/leave"));
        BodyCheck check;
        ASSERT_TRUE(
            readUntil(browser, check, 1024 * 1024, [&] { return check.bodyBytes >= 8 * kMiB; }));
        EXPECT_EQ(check.firstWrong, -1);
    }
    EXPECT_TRUE(WaitFor([&] { return origin.peerClosed; }));
    EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
}

// The server resets its connection part way: the browser's connection is
// closed (nothing is appended to the cut answer) and the slot released.
TEST_P(LargeAnswers, ServerResetPartWayClosesTheBrowserConnection) {
    origin.bodySize = 64 * kMiB;
    origin.resetAfter = 4 * kMiB;
    RawClient browser(proxyPort());
    browser.autoRead = false;
    ASSERT_TRUE(browser.waitConnected());
    browser.send(get("/cut"));
    BodyCheck check;
    ASSERT_TRUE(readUntil(browser, check, 1024 * 1024,
                          [&] { return browser.closed && browser.socket.bytesAvailable() == 0; }));
    EXPECT_LT(check.bodyBytes, origin.bodySize);
    EXPECT_EQ(check.firstWrong, -1);
    EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
}

// A browser that reads nothing: what the proxy takes from the server stays
// bounded by the socket and pipe buffers on the way (about 10 MiB here). A
// proxy that read on regardless moves well over 100 MiB in the 5 s watched
// here, even with server and proxy sharing this test's one thread.
TEST_P(LargeAnswers, BrowserThatReadsNothingHoldsTheServerBack) {
    origin.bodySize = 1024 * kMiB;
    RawClient browser(proxyPort(), 64 * 1024);
    browser.autoRead = false;
    ASSERT_TRUE(browser.waitConnected());
    browser.send(get("/held"));
    ASSERT_TRUE(WaitFor([&] { return origin.bodyWritten >= 4 * kMiB; }));
    EXPECT_FALSE(WaitFor([&] { return origin.bodyWritten >= 48 * kMiB; }, 5000))
        << origin.bodyWritten / kMiB << " MiB left the server";
    // Reading again resumes the answer.
    BodyCheck check;
    ASSERT_TRUE(readUntil(browser, check, 4 * kMiB, [&] { return check.bodyBytes >= 8 * kMiB; }));
    EXPECT_EQ(check.firstWrong, -1);
}

// A tunnel carrying large uploads and downloads both ways, the second round
// after the download side has gone over to the relay: every byte in order at
// both ends, and the browser leaving ends it all.
TEST_P(LargeAnswers, TunnelCarriesLargeTransfersBothWays) {
    origin.bodySize = 24 * kMiB;
    RawClient browser(proxyPort());
    browser.autoRead = false;
    ASSERT_TRUE(browser.waitConnected());
    browser.send("CONNECT " + origin.authority() + " HTTP/1.1\r\nHost: " + origin.authority() +
                 "\r\n\r\n");
    const QByteArray established = "HTTP/1.1 200 Connection established\r\n\r\n";
    ASSERT_TRUE(WaitFor([&] { return browser.socket.bytesAvailable() >= established.size(); }));
    EXPECT_EQ(browser.socket.read(established.size()), established);

    QByteArray upload(8 * kMiB + 3, Qt::Uninitialized);
    for (int round = 1; round <= 2; ++round) {
        for (qsizetype i = 0; i < upload.size(); ++i)
            upload[i] = PatternByte(i + round);
        browser.send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                     QByteArray::number(upload.size()) + "\r\n\r\n" + upload);
        BodyCheck check;
        ASSERT_TRUE(readUntil(browser, check, 1024 * 1024,
                              [&] { return check.bodyBytes >= origin.bodySize || browser.closed; }))
            << "round " << round;
        EXPECT_EQ(check.bodyBytes, origin.bodySize) << "round " << round;
        EXPECT_EQ(check.firstWrong, -1) << "round " << round;
        EXPECT_EQ(origin.requests, round);
        EXPECT_TRUE(origin.lastBody == upload) << "round " << round;
    }
    browser.socket.abort();
    EXPECT_TRUE(WaitFor([&] { return origin.peerClosed; }));
    EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Paths, LargeAnswers, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Spliced") : std::string("Buffered");
                         });

}  // namespace
