#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "core/header_policy.h"
#include "core/request_log.h"

class ProxyServer;

// The connection slots and their sockets behind ProxyServer.
class ProxyEngine : public QObject {
    Q_OBJECT
public:
    explicit ProxyEngine(ProxyServer* owner);
    ~ProxyEngine() override;

    void setPolicySource(std::function<HeaderPolicy()> source) { policySource_ = std::move(source); }
    void setMaxThreadsSource(std::function<QString()> source) { maxThreadsSource_ = std::move(source); }
    void setAllowRemote(bool allow) { allowRemote_ = allow; }
    bool listen(quint16 port, QString* error);
    int serverPort() const;
    void StopProxy();
    bool isListening() const;
    int threadCount() const { return threadCount_; }
    RequestLog& log() { return log_; }

private:
    ProxyServer* owner_;
    std::function<HeaderPolicy()> policySource_ = [] { return HeaderPolicy::Initial(); };
    std::function<QString()> maxThreadsSource_ = [] { return QStringLiteral("255"); };
    bool allowRemote_ = false;
    bool listening_ = false;
    quint16 port_ = 0;
    int threadCount_ = 0;
    RequestLog log_;
};
