#pragma once

#include <QElapsedTimer>
#include <QHostInfo>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

#include "core/conn_slot.h"
#include "core/exchange.h"
#include "core/header_policy.h"
#include "core/request_log.h"

class ListenerControl;
class ProxyServer;
class QSocketNotifier;

// The socket engine behind ProxyServer. It carries out what each slot's
// exchange decides: it reads and writes the descriptors (watched with one
// epoll set), looks names up, connects, and tells the exchange what
// happened. It decides nothing about requests or answers itself.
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
    void setNoteSink(std::function<void(int, const QString&, const Action&)> sink);
    bool hasNoteSink() const { return static_cast<bool>(noteSink_); }
    void setAllowRemote(bool allow);
    void setConnectPorts(const QList<int>& ports);
    void setTimeouts(const ExchangeTimeouts& timeouts);
    const ExchangeTimeouts& timeouts() const { return local_.timeouts; }
    bool listen(quint16 port, QString* error);
    int serverPort() const;
    void StopProxy();
    bool isListening() const;
    int threadCount() const { return threadCount_; }
    RequestLog& log() { return log_; }

    // Releases slot `Index`: both connections closed, the record cleared.
    void ResetProx(int Index);

    // How long a connection waits for a free slot before it gets the 503 page.
    static constexpr int kSlotWaitMs = 3000;
    static constexpr size_t kMaxWaiting = 512;
    static constexpr qint64 kReadChunk = 256 * 1024;

private:
    struct Waiting {
        int fd;
        qint64 sinceMs;
    };

    void onConnectionRequest(qintptr descriptor);
    void onEpoll();
    void sweep();
    void admit(int fd);
    bool admitOne(int fd);
    void refreshPolicy();
    void take(int index, int fd);
    void serveWaiting();
    void refuseBusy(int fd);
    void run(int index, Actions& actions);
    void apply(int index, const Action& a, Actions& more);
    void resolve(int index, const QByteArray& host, int port, Actions& more);
    void connectServer(int index, const QHostAddress& address, int port, Actions& more);
    void closeServer(int index);
    void send(int index, SlotSide& side, const QByteArray& bytes);
    bool flush(int index, SlotSide& side);  // false: the peer is gone
    void readBrowser(int index);
    void readServer(int index);
    void pumpSplice(int index);
    void finishConnect(int index);
    void afterWrite(int index);
    void updateInterest(int index);
    void watch(int index, SlotSide& side, bool isServer, quint32 events);
    void refreshContexts();
    void syncRemote();
    void RefreshThreadCount();
    qint64 now() const { return clock_.elapsed(); }

    ProxyServer* owner_;
    ListenerControl* Listener;
    std::vector<ConnSlot> connSlots;
    std::deque<Waiting> waiting_;
    int epollFd_ = -1;
    QSocketNotifier* epollNotifier_ = nullptr;
    bool inEpoll_ = false;

    std::function<HeaderPolicy()> policySource_ = [] { return HeaderPolicy::Initial(); };
    std::function<QString()> maxThreadsSource_ = [] { return QStringLiteral("255"); };
    std::function<void(int, const QString&, const Action&)> noteSink_;
    HeaderPolicy lastPolicy_;
    std::shared_ptr<const CompiledPolicy> compiled_;
    bool compiledValid_ = false;
    ExchangeSettings local_;   // for browsers on this machine
    ExchangeSettings remote_;  // for browsers on other computers

    int threadCount_ = 0;
    QElapsedTimer clock_;
    QTimer sweepTimer_;
    RequestLog log_;
};
