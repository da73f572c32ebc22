#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

#include "core/conn_slot.h"
#include "core/header_policy.h"
#include "core/request_log.h"

class ListenerControl;
class ProxyServer;
class SockControl;
class SpliceRelay;

// The connection slots behind ProxyServer: slot i is the browser-side socket
// `Win[i]`, the server-side socket `WinSend[i]` and the record `connSlots[i]`.
// Slot 0 always exists; slots 1 and up are created on demand and destroyed
// when released. Everything runs on one thread, one socket event at a time.
class ProxyEngine : public QObject {
    Q_OBJECT
public:
    explicit ProxyEngine(ProxyServer* owner);
    ~ProxyEngine() override;

    void setPolicySource(std::function<HeaderPolicy()> source) {
        policySource_ = std::move(source);
    }
    void setMaxThreadsSource(std::function<QString()> source) {
        maxThreadsSource_ = std::move(source);
    }
    void setAllowRemote(bool allow);
    void setTimeouts(int connectMs, int idleMs);
    bool listen(quint16 port, QString* error);
    int serverPort() const;
    void StopProxy();
    bool isListening() const;
    int threadCount() const { return threadCount_; }
    RequestLog& log() { return log_; }

    // Prepares slot `Index` for a new connection (isConnectionAccept true) or
    // releases it: both sockets closed, the record cleared, and for slots 1 and
    // up the sockets destroyed.
    void ResetProx(int Index, bool isConnectionAccept);

    // Bytes queued towards one side before the other side stops being read:
    // enough to keep a fast transfer streaming, small enough that many slow
    // browsers at once stay within a few tens of megabytes.
    static constexpr qint64 kHighWater = 512 * 1024;
    // Largest read from one socket at a time (also its read-ahead cap): large
    // reads keep system calls per megabyte of a bulk transfer low, while eight
    // slow browsers still stay well under 32 MB in all.
    static constexpr qint64 kReadChunk = 256 * 1024;
    static constexpr qsizetype kMaxHead = 64 * 1024;
    // An answer longer than this goes on through a splice relay (when the
    // system has one): short answers are not worth setting one up for.
    static constexpr qint64 kSpliceAfter = kReadChunk;

private slots:
    void onConnectionRequest(qintptr requestID);
    void onWinDataArrival(int index);
    void onWinSendComplete(int index);
    void onWinClose(int index);
    void onWinBytesWritten(int index);
    void onWinSendConnect(int index);
    void onWinSendDataArrival(int index);
    void onWinSendClose(int index);
    void onWinSendError(int index, int Number, const QString& Description);
    void onWinSendBytesWritten(int index);
    void onRelayProgress(int index);
    void sweep();

private:
    int UBound() const;
    void Load(int index);
    void Unload(int index);
    void ListenerClosed();
    void RefreshThreadCount();
    void AcceptInto(int index, qintptr requestID);
    void touch(int index);
    void pumpToBrowser(int index);
    void startRelay(int index);
    void closeRelay(int index);
    void closeServerSide(int index);
    void readBrowser(int index);
    bool startRequest(int index);  // false while the head is still incomplete
    void forwardBody(int index, const char* data, qint64 n);
    void sendToServer(int index, const QByteArray& data);
    qint64 queuedToServer(int index) const;
    void failRequest(int index, int status, const QByteArray& reason);
    const CompiledPolicy& currentPolicy();

    ProxyServer* owner_;
    ListenerControl* Listener;
    std::vector<SockControl*> Win;
    std::vector<SockControl*> WinSend;
    std::vector<SpliceRelay*> Relay;  // the server side of slot i once its answer is spliced
    std::vector<ConnSlot> connSlots;

    std::function<HeaderPolicy()> policySource_ = [] { return HeaderPolicy::Initial(); };
    std::function<QString()> maxThreadsSource_ = [] { return QStringLiteral("255"); };
    HeaderPolicy lastPolicy_;
    CompiledPolicy compiled_;
    bool compiledValid_ = false;

    int threadCount_ = 0;
    int connectTimeoutMs_ = 30000;
    int idleTimeoutMs_ = 120000;
    QElapsedTimer clock_;
    QTimer sweepTimer_;
    RequestLog log_;
};
