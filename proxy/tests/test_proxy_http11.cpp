// HTTP/1.1 as real clients speak it, through real sockets: requests aimed at
// the proxy itself, pipelining, half-closed browsers, upgrades, answers that
// are framed, servers that fail, and proxy credentials.
#include <sys/socket.h>

#include <functional>

#include <QHostInfo>

#include "proxy_net_fixture.h"

namespace {

// A server whose every connection is handled by `onData` (the connection's
// socket and all it received so far).
class ScriptedServer : public QObject {
public:
    std::function<void(QTcpSocket*, QByteArray&)> onData;
    int connections = 0;
    QByteArray received;  // all connections, in order

    ScriptedServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                auto* buffer = new QByteArray;
                QObject::connect(s, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    const QByteArray chunk = s->readAll();
                    received += chunk;
                    *buffer += chunk;
                    onData(s, *buffer);
                });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QByteArray authority() const { return "127.0.0.1:" + QByteArray::number(port()); }

private:
    QTcpServer server_;
};

class Http11 : public ProxyNetTest {
protected:
    QByteArray get(const QByteArray& authority, const QByteArray& path,
                   const QByteArray& extra = {}) {
        return "GET http://" + authority + path + " HTTP/1.1\r\nHost: " + authority + "\r\n" +
               extra + "\r\n";
    }
};

// A browser opening the proxy's own address gets 400 at once, and the proxy
// does not connect to itself.
TEST_F(Http11, RequestForTheProxyItselfGets400AtOnce) {
    for (const QString& host :
         {QStringLiteral("127.0.0.1"), QStringLiteral("localhost"), QStringLiteral("[::1]")}) {
        SCOPED_TRACE(host.toStdString());
        // A bare system (a fresh chroot) may have no /etc/hosts to name localhost.
        if (host == QLatin1String("localhost") &&
            QHostInfo::fromName(host).addresses().isEmpty())
            continue;
        const CurlResult r = RunCurl(
            {"-x", proxyUrl(), "-i", QStringLiteral("http://%1:%2/").arg(host).arg(proxyPort())});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("HTTP/1.1 400 Bad Request\r\n"))
            << r.out.left(60).toStdString();
        EXPECT_TRUE(r.out.contains("addressed to this proxy itself"));
        EXPECT_TRUE(WaitFor([&] { return server.threadCount() == 0; }));
    }
}

// Six requests in one write (as apt sends them) get six answers, in order.
TEST_F(Http11, PipelinedRequestsAreAllAnsweredInOrder) {
    int n = 0;
    ScriptedServer origin;
    origin.onData = [&](QTcpSocket* s, QByteArray& buffer) {
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray path = buffer.mid(4, buffer.indexOf(' ', 4) - 4);
            buffer.remove(0, end + 4);
            ++n;
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(path.size()) +
                     "\r\n\r\n" + path);
        }
    };
    server.setConnectPorts({origin.port()});
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    QByteArray six;
    for (int i = 1; i <= 6; ++i)
        six += get(origin.authority(), "/pkg" + QByteArray::number(i));
    browser.send(six);
    ASSERT_TRUE(WaitFor([&] { return browser.received.count("200 OK") == 6; }));
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(browser.received.indexOf("/pkg" + QByteArray::number(i)),
                  browser.received.indexOf("\r\n\r\n/pkg" + QByteArray::number(i)) + 4);
    EXPECT_TRUE(browser.received.endsWith("\r\n\r\n/pkg6"));
    EXPECT_EQ(n, 6);
    EXPECT_EQ(origin.connections, 1);
    EXPECT_FALSE(browser.closed);
}

// A browser that closes its sending side after its request still gets the
// answer, then the connection ends.
TEST_F(Http11, HalfClosedBrowserGetsItsAnswer) {
    upstream.silent = true;
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    browser.send(get(upstream.authority(), "/half"));
    ::shutdown(static_cast<int>(browser.socket.socketDescriptor()), SHUT_WR);
    ASSERT_TRUE(WaitFor([&] { return !upstream.receivedOn(0).isEmpty(); }));
    QTest::qWait(200);
    upstream.conns[0]->socket->write(upstream.answer);
    EXPECT_TRUE(browser.waitClosed());
    EXPECT_TRUE(browser.received.endsWith("\r\n\r\nok")) << browser.received.toStdString();
}

// A WebSocket-style upgrade: after 101 the connection carries frames both
// ways, unread by the proxy.
TEST_F(Http11, UpgradeBecomesATunnel) {
    ScriptedServer origin;
    bool switched = false;
    origin.onData = [&](QTcpSocket* s, QByteArray& buffer) {
        if (!switched) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            switched = true;
            buffer.remove(0, end + 4);
            s->write(
                "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                "Connection: Upgrade\r\n\r\n");
        }
        if (!buffer.isEmpty())
            s->write("echo:" + buffer);
        buffer.clear();
    };
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    browser.send(get(origin.authority(), "/ws",
                     "Connection: keep-alive, Upgrade\r\nUpgrade: websocket\r\n"
                     "Sec-WebSocket-Version: 13\r\n"));
    ASSERT_TRUE(WaitFor([&] { return browser.received.contains("\r\n\r\n"); }));
    EXPECT_TRUE(browser.received.startsWith("HTTP/1.1 101 "));
    EXPECT_TRUE(origin.received.contains("\r\nUpgrade: websocket\r\n"));
    EXPECT_TRUE(origin.received.contains("\r\nConnection: Upgrade\r\n"));
    browser.received.clear();
    const QByteArray frame("\x81\x85GET / HTTP/1.1\r\n\r\n", 21);
    browser.send(frame);
    ASSERT_TRUE(WaitFor([&] { return browser.received == "echo:" + frame; }));
}

// curl --http2 asks a plain HTTP/1.1 server to upgrade; the server answers
// in HTTP/1.1 and curl gets that answer.
TEST_F(Http11, H2cUpgradeAskedOfAnHttp11ServerGetsItsAnswer) {
    const CurlResult r =
        RunCurl({"-x", proxyUrl(), "--http2", "http://" + upstream.authority() + "/h2"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "ok");
    const QByteArray head = upstream.receivedOn(0);
    EXPECT_TRUE(head.contains("\r\nUpgrade: h2c\r\n")) << head.toStdString();
    EXPECT_FALSE(head.contains("Proxy-Connection")) << head.toStdString();
}

// Bytes a server sends after its answer never reach the browser as the
// answer to its next request.
TEST_F(Http11, BytesAfterAnAnswerAreDropped) {
    upstream.answer =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"
        "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nforged";
    RawClient browser(proxyPort());
    ASSERT_TRUE(browser.waitConnected());
    browser.send(get(upstream.authority(), "/1"));
    ASSERT_TRUE(WaitFor([&] { return browser.received.endsWith("ok"); }));
    upstream.answer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nreal";
    browser.send(get(upstream.authority(), "/2"));
    ASSERT_TRUE(WaitFor([&] { return browser.received.endsWith("real"); }));
    EXPECT_FALSE(browser.received.contains("forged"));
    EXPECT_EQ(upstream.connectionCount(), 2);  // the one that sent them is not used again
}

// Servers that fail give an error page at once, saying why.
TEST_F(Http11, FailingServersGiveA502AtOnce) {
    struct Case {
        const char* name;
        QByteArray answer;  // empty: close without a byte
        const char* says;
    };
    const Case cases[] = {
        {"closes without answering", {}, "without answering"},
        {"asks for proxy credentials",
         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
         "realm=\"x\"\r\nContent-Length: 0\r\n\r\n",
         "proxy credentials (407)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer origin;
        origin.onData = [&](QTcpSocket* s, QByteArray& buffer) {
            if (!buffer.contains("\r\n\r\n"))
                return;
            s->write(c.answer);
            s->disconnectFromHost();
        };
        QElapsedTimer timer;
        timer.start();
        const CurlResult r =
            RunCurl({"-x", proxyUrl(), "-i", "http://" + origin.authority() + "/"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("HTTP/1.1 502 Bad Gateway\r\n"))
            << r.out.left(80).toStdString();
        EXPECT_TRUE(r.out.contains(c.says));
        EXPECT_LT(timer.elapsed(), 10000);
    }
}

// Credentials for the proxy (from http_proxy, say) never reach a website.
TEST_F(Http11, ProxyCredentialsStayWithTheProxy) {
    const QString url = QStringLiteral("http://user:secret@127.0.0.1:%1").arg(proxyPort());
    const CurlResult r = RunCurl({"-x", url, "http://" + upstream.authority() + "/c"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(upstream.receivedOn(0).toLower().contains("proxy-authorization"));
}

// A port another program holds on [::1] is not reported as listening.
TEST_F(Http11, PortTakenOnIpv6LoopbackIsReported) {
    QTcpServer v6;
    if (!v6.listen(QHostAddress(QHostAddress::LocalHostIPv6), 0))
        GTEST_SKIP() << "no IPv6 loopback here";
    QTcpServer v4;
    if (!v4.listen(QHostAddress::LocalHost, v6.serverPort()))
        GTEST_SKIP() << "the port is taken on 127.0.0.1 too";
    v4.close();
    ProxyServer other;
    QString error;
    EXPECT_FALSE(other.listen(v6.serverPort(), &error));
    EXPECT_TRUE(error.contains(QString::number(v6.serverPort()))) << error.toStdString();
    EXPECT_FALSE(other.isListening());
}

}  // namespace
