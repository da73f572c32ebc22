#pragma once

#include <QString>

#include "core/header_policy.h"

class QSettings;

// Everything a user sets up for the proxy, kept between runs: the window saves
// it when the proxy starts and when the window closes, and `proxy --headless`
// runs from the same file, so a service filters as the window did. Numbers
// stay the text the user typed; they are checked when the proxy starts.
struct ProxySettings {
    QString port = QStringLiteral("8080");
    QString maxThreads = QStringLiteral("255");
    bool logOn = false;
    QString logPath;  // empty: the default place
    bool acceptRemote = false;
    QString connectPorts = QStringLiteral("443");  // CONNECT goes only to these ports
    HeaderPolicy policy = HeaderPolicy::Initial();  // its logHeaders follows logOn

    bool operator==(const ProxySettings&) const = default;
};

// Reads what `store` holds; a key it lacks keeps its initial value, so an
// empty or missing file gives the initial settings. A list the user emptied
// is stored as an empty value and stays empty.
ProxySettings LoadProxySettings(const QSettings& store);

// Writes every setting, so the file documents the whole configuration.
void SaveProxySettings(QSettings& store, const ProxySettings& settings);

// The settings as the text of a settings file, for `proxy --print-config`.
QString ProxySettingsText(const ProxySettings& settings);
