#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "core/exchange.h"
#include "core/header_policy.h"
#include "core/request_log.h"

class ProxyEngine;

// The proxy without its window: the listener, the connection slots, request
// intake, rewriting and relay. The window (or the headless service) supplies
// the policy and the "Max Threads:" text through sources that are read each
// time they are needed, so the controls' current state always counts.
class ProxyServer : public QObject {
    Q_OBJECT
public:
    explicit ProxyServer(QObject* parent = nullptr);
    ~ProxyServer() override;

    void setPolicySource(std::function<HeaderPolicy()> source);  // read at every RewriteRequest
    void setMaxThreadsSource(
        std::function<QString()> source);  // read whenever a request needs a new slot
    void setAllowRemote(bool allow);       // false (default): listen on 127.0.0.1 and ::1 only
    // A server connection not up within `connectMs` gets the 504 page; a browser
    // connection with no request in progress for `idleMs` is released (30 s and
    // 2 min). The other limits keep their values.
    void setTimeouts(int connectMs, int idleMs);
    void setTimeouts(const ExchangeTimeouts& timeouts);
    ExchangeTimeouts timeouts() const;
    // The ports CONNECT may reach, for every browser (default: 443 only).
    void setConnectPorts(const QList<int>& ports);
    // Called with every request as received (and what became of it), with the
    // browser's address, and with every answer's end: what a view of the
    // proxy's work needs. While a sink is set, every request's header lines
    // are gathered for it; an empty sink stops that.
    using NoteSink =
        std::function<void(int slot, const QString& browserAddress, const Action& note)>;
    void setNoteSink(NoteSink sink);
    bool hasNoteSink() const;

    // Starts listening on `port` (1 to 65535). On failure returns false and, when
    // `error` is given, a reason the user can read (out of range, in use, ...).
    bool listen(int port, QString* error);
    // As listen(), on a port the system picks; for tests and `--port 0`.
    bool listenOnFreePort(QString* error);
    int serverPort() const;  // the port listened on, 0 when not listening

    // Stops serving: listener closed, browser side of slot 0 closed, slots 1
    // and up closed and destroyed, the records blanked, the count refreshed.
    void stopProxy();
    bool isListening() const;
    int threadCount() const;  // the "Current Threads:" number
    RequestLog& log();

signals:
    void threadCountChanged(int count);

private:
    std::unique_ptr<ProxyEngine> engine_;
    friend class ProxyEngine;
};
