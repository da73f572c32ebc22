/*
 * Opens the proxy's listening sockets and passes each accepted connection on as a raw descriptor
 * through ConnectionRequest. Listen first closes any earlier sockets, then binds either the
 * any-address or the IPv4 and IPv6 loopback addresses on one port. Close tears them down, and
 * Refuse closes a descriptor that nobody took.
 */
#include "core/socket_control.h"

#include <QHostAddress>
#include <QTcpServer>

#include <unistd.h>

namespace {

// A server that hands out the descriptors of incoming connections instead of
// socket objects, so that the slot that takes a connection owns its socket.
class DescriptorServer : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;
signals:
    void incoming(qintptr descriptor);

protected:
    // Overriding this keeps QTcpServer from wrapping the descriptor in a socket object and queuing
    // it as a pending connection.
    void incomingConnection(qintptr descriptor) override { emit incoming(descriptor); }
};

}  // namespace

ListenerControl::ListenerControl(QObject* parent) : QObject(parent) {}

ListenerControl::~ListenerControl() {
    Close();
}

bool ListenerControl::Listen(QString* error) {
    // Listening again, for instance after the port or the remote setting changed, first drops the
    // old servers.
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
            // A machine without IPv6 still serves on 127.0.0.1; but a port
            // that another program holds on [::1] is not this proxy's port.
            const bool noSuchAddress =
                server->serverError() == QAbstractSocket::UnsupportedSocketOperationError ||
                server->serverError() == QAbstractSocket::SocketAddressNotAvailableError;
            // A failure on the first address, or a failure other than a missing address on a later
            // one, closes the servers already opened, so nothing stays half-listening.
            if (first || !noSuchAddress) {
                Close();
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
        // With port 0 the first server picks a free port, and the IPv6 loopback server then
        // listens on that same port.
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
        // The server lives on until deleteLater runs; disconnecting means it can no longer raise
        // ConnectionRequest in that time.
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
