#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;

// The listening socket. Each incoming connection raises ConnectionRequest with
// a request ID (the connection's descriptor) that the engine takes over. An
// ID that nobody accepts must be passed to Refuse.
class ListenerControl : public QObject {
    Q_OBJECT
public:
    explicit ListenerControl(QObject* parent = nullptr);
    ~ListenerControl() override;

    void setLocalPort(quint16 port) { localPort_ = port; }
    quint16 localPort() const { return localPort_; }
    void setAllowRemote(bool allow) { allowRemote_ = allow; }
    // Listens on LocalPort (0: a free port, which then becomes LocalPort).
    bool Listen(QString* error);
    void Close();
    bool isListening() const;
    static void Refuse(qintptr requestID);

signals:
    void ConnectionRequest(qintptr requestID);

private:
    QList<QTcpServer*> servers_;
    quint16 localPort_ = 0;
    bool allowRemote_ = false;
};
