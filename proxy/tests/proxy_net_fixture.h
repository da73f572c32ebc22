#pragma once

// Loopback helpers for the proxy's end-to-end suites: a small upstream server
// that records the bytes it receives, a raw browser connection, curl, and a
// fixture that runs a ProxyServer on a free port. Everything runs on the test's
// thread, so waiting always means running the event loop until a condition holds.

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/proxy_server.h"

constexpr int kWaitMs = 20000;

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

// The length of the whole request or answer at the start of `bytes` (a head
// and, when it declares one, a Content-Length body), or -1 while incomplete.
inline qsizetype WholeMessageLength(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return -1;
    static const QRegularExpression length(QStringLiteral("\r\ncontent-length: *(\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = length.match(QString::fromLatin1(bytes.left(end + 2)));
    const qint64 body = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    return bytes.size() - end - 4 >= body ? end + 4 + body : -1;
}

inline bool HoldsWholeMessage(const QByteArray& bytes) {
    return WholeMessageLength(bytes) >= 0;
}

// The web server behind the proxy. Each connection's bytes are recorded; for
// each whole request, `answer` is sent (and the connection closed when
// `closeAfterAnswer`). In echo mode every chunk is sent back as it comes.
class UpstreamServer : public QObject {
public:
    struct Conn {
        QTcpSocket* socket = nullptr;
        QByteArray received;
        qsizetype answeredUpTo = 0;  // of `received`
        int answers = 0;
        bool answered = false;
        bool closed = false;
    };

    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    bool closeAfterAnswer = false;
    bool echo = false;
    bool silent = false;  // never answers
    std::vector<std::unique_ptr<Conn>> conns;

    explicit UpstreamServer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
        if (!server_.listen(address, 0))
            return;  // callers check port() when the address may be missing
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                auto conn = std::make_unique<Conn>();
                conn->socket = s;
                Conn* c = conn.get();
                conns.push_back(std::move(conn));
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, c] { onData(c); });
                QObject::connect(s, &QTcpSocket::disconnected, this, [c] { c->closed = true; });
                onData(c);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QByteArray authority() const { return "127.0.0.1:" + QByteArray::number(port()); }
    int connectionCount() const { return static_cast<int>(conns.size()); }
    QByteArray receivedOn(int i) const {
        return i < connectionCount() ? conns[i]->received : QByteArray();
    }

private:
    void onData(Conn* c) {
        const QByteArray chunk = c->socket->readAll();
        c->received += chunk;
        if (echo) {
            if (!chunk.isEmpty())
                c->socket->write("echo:" + chunk);
            return;
        }
        while (!silent && !(closeAfterAnswer && c->answered)) {
            const qsizetype length = WholeMessageLength(c->received.mid(c->answeredUpTo));
            if (length < 0)
                return;
            c->answeredUpTo += length;
            c->answered = true;
            ++c->answers;
            c->socket->write(answer);
            if (closeAfterAnswer)
                c->socket->disconnectFromHost();
        }
    }
    QTcpServer server_;
};

// A browser connection made by hand, for byte-exact requests.
class RawClient : public QObject {
public:
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;

    explicit RawClient(quint16 port, qint64 readBufferSize = 0,
                       const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
        if (readBufferSize > 0)
            socket.setReadBufferSize(readBufferSize);
        QObject::connect(&socket, &QTcpSocket::readyRead, this, [this] {
            if (autoRead)
                received += socket.readAll();
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
        socket.connectToHost(address, port);
    }
    bool autoRead = true;
    bool waitConnected() {
        return WaitFor([this] {
                   return socket.state() == QAbstractSocket::ConnectedState || closed;
               }) &&
               socket.state() == QAbstractSocket::ConnectedState;
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        if (socket.state() == QAbstractSocket::ConnectedState)
            socket.flush();
    }
    bool waitClosed() {
        return WaitFor([this] {
            if (autoRead)
                received += socket.readAll();
            return closed || socket.state() == QAbstractSocket::UnconnectedState;
        });
    }
};

struct CurlResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the real program (`program`, with `args`) as a headless proxy on a
// free port and returns its "http://127.0.0.1:PORT" address, read from the
// line it prints once listening; empty when it did not get that far.
inline QString StartHeadlessProxy(QProcess& proxy, const QString& program,
                                  const QStringList& args) {
    proxy.start(program, args);
    if (!proxy.waitForStarted(kWaitMs))
        return QString();
    QByteArray out;
    if (!WaitFor([&] {
            out += proxy.readAllStandardOutput();
            return out.contains('\n');
        }))
        return QString();
    const auto match =
        QRegularExpression(QStringLiteral(":(\\d+)\\n")).match(QString::fromLatin1(out));
    return match.hasMatch() ? "http://127.0.0.1:" + match.captured(1) : QString();
}

// Runs curl with the given arguments, the event loop turning meanwhile.
inline CurlResult RunCurl(const QStringList& args) {
    QProcess curl;
    curl.start(QStringLiteral("curl"), QStringList{"-sS", "--max-time", "60"} + args);
    CurlResult r;
    if (!curl.waitForStarted(kWaitMs))
        return r;
    WaitFor([&] { return curl.state() == QProcess::NotRunning; }, 90000);
    r.exitCode = curl.exitStatus() == QProcess::NormalExit ? curl.exitCode() : -1;
    r.out = curl.readAllStandardOutput();
    r.err = curl.readAllStandardError();
    return r;
}

// The header lines of a request or answer, each without its CR LF.
inline QList<QByteArray> HeadLines(const QByteArray& message) {
    const qsizetype end = message.indexOf("\r\n\r\n");
    QList<QByteArray> lines = message.left(end < 0 ? message.size() : end).split('\n');
    for (QByteArray& line : lines)
        line = line.trimmed();
    return lines;
}

inline QByteArray BodyOf(const QByteArray& message) {
    const qsizetype end = message.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : message.mid(end + 4);
}

class ProxyNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.setPolicySource([this] { return policy; });
        server.setMaxThreadsSource([this] { return maxThreads; });
        server.setConnectPorts({443, upstream.port()});
        QString error;
        ASSERT_TRUE(server.listenOnFreePort(&error)) << error.toStdString();
    }
    void TearDown() override { server.stopProxy(); }

    QString proxyUrl() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    }
    quint16 proxyPort() const { return static_cast<quint16>(server.serverPort()); }

    HeaderPolicy policy = HeaderPolicy::Initial();
    QString maxThreads = QStringLiteral("255");
    ProxyServer server;
    UpstreamServer upstream;
};
