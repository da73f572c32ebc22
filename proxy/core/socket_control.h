#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// One TCP socket of the `Win` (browser side) or `WinSend` (server side) array.
// It raises its events with its array index, and keeps the contract the slots
// rely on: `Close` is immediate and raises no Close event, `State` is 7 while
// connected and 0 when closed, and nothing it does needs the caller to keep
// it alive: destroying it (deleteLater) from inside its own event is safe.
class SockControl : public QObject {
    Q_OBJECT
public:
    enum StateValue {
        sckClosed = 0,
        sckOpen = 1,
        sckResolvingHost = 4,
        sckConnecting = 6,
        sckConnected = 7,
        sckClosing = 8,
        sckError = 9,
    };
    // Error numbers raised with Error: the usual system values.
    static constexpr int kConnectionRefused = 111;
    static constexpr int kTimedOut = 110;
    static constexpr int kHostNotFound = -2;

    explicit SockControl(int index, QObject* parent = nullptr);
    ~SockControl() override;

    int Index() const { return index_; }
    bool Accept(qintptr requestID);
    void Connect(const QString& host, quint16 port);
    bool SendData(const QByteArray& data);  // false when not connected (nothing queued)
    QByteArray GetData(qint64 maxBytes);    // all of it when maxBytes < 0
    qint64 BytesAvailable() const;
    qint64 BytesToWrite() const;
    void Close();
    int State() const;
    QString RemoteHostIP() const;
    int Descriptor() const;  // the connection's descriptor, -1 when not connected
    // Caps what the socket reads ahead from the system; beyond it the peer is
    // held back by TCP itself.
    void SetReadBufferSize(qint64 bytes);
    // For server-side sockets: a Close once the peer has acknowledged every
    // byte sent ends the connection with a reset instead of a FIN, so no
    // TIME_WAIT entry is left behind. A connection per request otherwise
    // piles up tens of thousands of them, and each connect() then searches
    // the crowded local port range and sometimes stalls.
    void SetResetOnClose(bool reset) { resetOnClose_ = reset; }
    // Hands the connection over to the caller: returns a descriptor of its own
    // for it (or -1, the socket unchanged, when not connected or while bytes
    // still wait to be sent), with the bytes already read ahead moved into
    // `buffered`. The socket is then closed as if by Close, without touching
    // the connection, which the caller now reads and closes.
    int DetachDescriptor(QByteArray* buffered);
    // Ends a connection attempt as a failure, as if the system had reported it.
    void FailConnect(int number, const QString& description);

signals:
    void ConnectEvent(int index);
    void DataArrival(int index);
    void SendComplete(int index);
    void BytesWritten(int index);  // some queued bytes went out (drives back-pressure)
    void CloseEvent(int index);
    void Error(int index, int Number, const QString& Description);

private:
    void ensureSocket();
    void onError(int socketError);
    void dropTimeWait();

    QTcpSocket* socket_ = nullptr;
    int index_;
    qint64 readBufferSize_ = 0;
    bool resetOnClose_ = false;
    bool closing_ = false;      // inside our own Close(): no events from it
    bool errorRaised_ = false;  // the current connection ended with Error: State is 9
};

// The listening socket. Each incoming connection raises ConnectionRequest with
// a request ID (the connection's descriptor) that a SockControl can Accept. An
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
