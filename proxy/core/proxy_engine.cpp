#include "core/proxy_engine.h"

#include "core/proxy_server.h"

ProxyEngine::ProxyEngine(ProxyServer* owner) : QObject(nullptr), owner_(owner) {}

ProxyEngine::~ProxyEngine() = default;

bool ProxyEngine::listen(quint16 port, QString* error) {
    Q_UNUSED(error);
    port_ = port;
    listening_ = true;
    return true;
}

int ProxyEngine::serverPort() const { return listening_ ? port_ : 0; }

void ProxyEngine::StopProxy() { listening_ = false; }

bool ProxyEngine::isListening() const { return listening_; }
