#include "core/socket_control.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include "core/reset_on_close.h"

namespace {

int ErrorNumber(QAbstractSocket::SocketError e) {
    switch (e) {
        case QAbstractSocket::ConnectionRefusedError:
            return SockControl::kConnectionRefused;
        case QAbstractSocket::SocketTimeoutError:
            return SockControl::kTimedOut;
        case QAbstractSocket::HostNotFoundError:
            return SockControl::kHostNotFound;
        case QAbstractSocket::NetworkError:
            return ENETUNREACH;
        case QAbstractSocket::SocketAccessError:
            return EACCES;
        case QAbstractSocket::SocketResourceError:
            return EMFILE;
        default:
            return 1000 + static_cast<int>(e);
    }
}

// A server that hands out the descriptors of incoming connections instead of
// socket objects, so that the slot that takes a connection owns its socket.
class DescriptorServer : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;
signals:
    void incoming(qintptr descriptor);

protected:
    void incomingConnection(qintptr descriptor) override { emit incoming(descriptor); }
};

}  // namespace

SockControl::SockControl(int index, QObject* parent) : QObject(parent), index_(index) {}

SockControl::~SockControl() {
    if (socket_) {
        closing_ = true;
        socket_->abort();
    }
}

void SockControl::ensureSocket() {
    if (socket_)
        return;
    socket_ = new QTcpSocket(this);
    // Servers are reached directly; this also spares Qt's proxy lookup (a URL
    // built and a proxy factory asked) at every connection.
    socket_->setProxy(QNetworkProxy::NoProxy);
    if (readBufferSize_ > 0)
        socket_->setReadBufferSize(readBufferSize_);
    connect(socket_, &QTcpSocket::connected, this, [this] {
        if (closing_)
            return;
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // A fresh connection acknowledges every segment it receives at once.
        // A server connection here mostly receives one answer and is then
        // reset, so that acknowledgement is a segment, and a wake-up of the
        // server, spent per request for nothing. Delayed acknowledgements
        // still keep a long answer flowing.
        const int off = 0;
        ::setsockopt(static_cast<int>(socket_->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &off,
                     sizeof off);
        emit ConnectEvent(index_);
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
        if (!closing_)
            emit DataArrival(index_);
    });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (closing_)
            return;
        emit BytesWritten(index_);
        if (!closing_ && socket_->bytesToWrite() == 0)
            emit SendComplete(index_);
    });
    // A connection that was up and ends, in order or by a reset, raises Close
    // (after Error, for a reset), so that its slot is always released.
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        if (!closing_)
            emit CloseEvent(index_);
    });
    connect(socket_, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { onError(e); });
}

void SockControl::onError(int socketError) {
    const auto e = static_cast<QAbstractSocket::SocketError>(socketError);
    // An orderly close by the peer is the Close event, not an error.
    if (closing_ || e == QAbstractSocket::RemoteHostClosedError)
        return;
    errorRaised_ = true;
    emit Error(index_, ErrorNumber(e), socket_->errorString());
}

bool SockControl::Accept(qintptr requestID) {
    ensureSocket();
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        Close();
    errorRaised_ = false;
    if (!socket_->setSocketDescriptor(requestID)) {
        ListenerControl::Refuse(requestID);
        return false;
    }
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void SockControl::Connect(const QString& host, quint16 port) {
    ensureSocket();
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        Close();
    errorRaised_ = false;
    socket_->connectToHost(host, port);
}

bool SockControl::SendData(const QByteArray& data) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return false;
    socket_->write(data);
    return true;
}

QByteArray SockControl::GetData(qint64 maxBytes) {
    if (!socket_ || !socket_->isOpen())
        return {};
    return maxBytes < 0 ? socket_->readAll() : socket_->read(maxBytes);
}

qint64 SockControl::BytesAvailable() const {
    return socket_ && socket_->isOpen() ? socket_->bytesAvailable() : 0;
}

qint64 SockControl::BytesToWrite() const {
    return socket_ ? socket_->bytesToWrite() : 0;
}

void SockControl::dropTimeWait() {
    if (!resetOnClose_ || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    // Bytes still queued here would be thrown away by a reset: such a
    // connection closes the ordinary way.
    if (socket_->bytesToWrite() > 0)
        return;
    ArmResetOnClose(static_cast<int>(socket_->socketDescriptor()));
}

int SockControl::DetachDescriptor(QByteArray* buffered) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState ||
        socket_->bytesToWrite() > 0)
        return -1;
    const int fd = ::fcntl(static_cast<int>(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    *buffered = socket_->readAll();
    // Dropping the socket object closes only its own descriptor: the copy
    // keeps the connection, and no event is raised for it.
    closing_ = true;
    socket_->abort();
    closing_ = false;
    errorRaised_ = false;
    return fd;
}

void SockControl::Close() {
    if (!socket_)
        return;
    closing_ = true;
    dropTimeWait();
    socket_->abort();
    closing_ = false;
    errorRaised_ = false;
}

int SockControl::State() const {
    if (!socket_)
        return sckClosed;
    switch (socket_->state()) {
        case QAbstractSocket::UnconnectedState:
            return errorRaised_ ? sckError : sckClosed;
        case QAbstractSocket::HostLookupState:
            return sckResolvingHost;
        case QAbstractSocket::ConnectingState:
            return sckConnecting;
        case QAbstractSocket::ConnectedState:
            return sckConnected;
        case QAbstractSocket::BoundState:
            return sckOpen;
        case QAbstractSocket::ClosingState:
            return sckClosing;
        case QAbstractSocket::ListeningState:
            return sckOpen;
    }
    return sckClosed;
}

QString SockControl::RemoteHostIP() const {
    if (!socket_)
        return {};
    QHostAddress address = socket_->peerAddress();
    // A v4 browser reaching a dual-stack listener shows as its v4 address.
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (ok)
        address = QHostAddress(v4);
    return address.toString();
}

int SockControl::Descriptor() const {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return -1;
    return static_cast<int>(socket_->socketDescriptor());
}

void SockControl::SetReadBufferSize(qint64 bytes) {
    readBufferSize_ = bytes;
    if (socket_)
        socket_->setReadBufferSize(bytes);
}

void SockControl::FailConnect(int number, const QString& description) {
    if (!socket_)
        return;
    closing_ = true;
    socket_->abort();
    closing_ = false;
    errorRaised_ = true;
    emit Error(index_, number, description);
}

ListenerControl::ListenerControl(QObject* parent) : QObject(parent) {}

ListenerControl::~ListenerControl() {
    Close();
}

bool ListenerControl::Listen(QString* error) {
    Close();
    QList<QHostAddress> addresses;
    if (allowRemote_)
        addresses = {QHostAddress(QHostAddress::Any)};
    else
        addresses = {QHostAddress(QHostAddress::LocalHost),
                     QHostAddress(QHostAddress::LocalHostIPv6)};
    for (const QHostAddress& address : addresses) {
        auto* server = new DescriptorServer(this);
        server->setListenBacklogSize(256);
        if (!server->listen(address, localPort_)) {
            const bool first = servers_.isEmpty();
            // A machine without IPv6 still serves on 127.0.0.1.
            if (first) {
                if (error) {
                    *error = server->serverError() == QAbstractSocket::AddressInUseError
                                 ? QStringLiteral("Port %1 is already in use.").arg(localPort_)
                                 : QStringLiteral("Cannot listen on port %1: %2")
                                       .arg(localPort_)
                                       .arg(server->errorString());
                }
                delete server;
                return false;
            }
            delete server;
            continue;
        }
        if (localPort_ == 0)
            localPort_ = server->serverPort();
        connect(server, &DescriptorServer::incoming, this, &ListenerControl::ConnectionRequest);
        servers_.append(server);
    }
    return true;
}

void ListenerControl::Close() {
    for (QTcpServer* server : servers_) {
        server->close();
        server->disconnect(this);
        server->deleteLater();
    }
    servers_.clear();
}

bool ListenerControl::isListening() const {
    return !servers_.isEmpty();
}

void ListenerControl::Refuse(qintptr requestID) {
    ::close(static_cast<int>(requestID));
}

#include "socket_control.moc"
