/*
 * A thin front for ProxyEngine: every call is passed straight to the engine that the constructor
 * creates with this object as its parent argument, held in engine_ for the server's whole life.
 * The two-value setTimeouts reads the engine's current limits first and overwrites only the
 * connect and idle ones, so the other limits keep what they held.
 */
#include "core/proxy_server.h"

#include "core/proxy_engine.h"

ProxyServer::ProxyServer(QObject* parent)
    : QObject(parent), engine_(std::make_unique<ProxyEngine>(this)) {}

ProxyServer::~ProxyServer() = default;

void ProxyServer::setPolicySource(std::function<HeaderPolicy()> source) {
    engine_->setPolicySource(std::move(source));
}

void ProxyServer::setMaxThreadsSource(std::function<QString()> source) {
    engine_->setMaxThreadsSource(std::move(source));
}

void ProxyServer::setAllowRemote(bool allow) {
    engine_->setAllowRemote(allow);
}

void ProxyServer::setTimeouts(int connectMs, int idleMs) {
    ExchangeTimeouts t = engine_->timeouts();
    t.connectMs = connectMs;
    t.idleMs = idleMs;
    engine_->setTimeouts(t);
}

void ProxyServer::setTimeouts(const ExchangeTimeouts& timeouts) {
    engine_->setTimeouts(timeouts);
}

ExchangeTimeouts ProxyServer::timeouts() const {
    return engine_->timeouts();
}

void ProxyServer::setConnectPorts(const QList<int>& ports) {
    engine_->setConnectPorts(ports);
}

bool ProxyServer::hasNoteSink() const {
    return engine_->hasNoteSink();
}

void ProxyServer::setNoteSink(NoteSink sink) {
    engine_->setNoteSink(std::move(sink));
}

bool ProxyServer::listen(int port, QString* error) {
    // Checked here because the engine takes a quint16: 70000 would otherwise wrap to 4464, and 0
    // would silently mean a port the system picks, which only listenOnFreePort is meant to ask
    // for.
    if (port < 1 || port > 65535) {
        if (error)
            *error = QStringLiteral("The port must be a number from 1 to 65535.");
        return false;
    }
    return engine_->listen(static_cast<quint16>(port), error);
}

bool ProxyServer::listenOnFreePort(QString* error) {
    return engine_->listen(0, error);
}

int ProxyServer::serverPort() const {
    return engine_->serverPort();
}

void ProxyServer::stopProxy() {
    engine_->StopProxy();
}

bool ProxyServer::isListening() const {
    return engine_->isListening();
}

int ProxyServer::threadCount() const {
    return engine_->threadCount();
}

RequestLog& ProxyServer::log() {
    return engine_->log();
}
