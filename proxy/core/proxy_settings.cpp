#include "core/proxy_settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

namespace {

// In the file a list is one value with its entries on lines of their own
// ("\n" in the file's text), which reads and edits better than the CR LF the
// window's lists use; a bare LF typed into a file is taken as a line end too.
QString ListToFile(const QString& crlfText) {
    return QString(crlfText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString ListFromFile(const QString& fileText) {
    QString text = fileText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

QString Text(const QSettings& store, const char* key, const QString& fallback) {
    const QVariant value = store.value(QLatin1String(key));
    return value.isValid() ? value.toString() : fallback;
}

bool Flag(const QSettings& store, const char* key, bool fallback) {
    const QVariant value = store.value(QLatin1String(key));
    if (!value.isValid())
        return fallback;
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("no"))
        return false;
    return fallback;
}

}  // namespace

ProxySettings LoadProxySettings(const QSettings& store) {
    ProxySettings s;
    s.port = Text(store, "proxy/port", s.port);
    s.maxThreads = Text(store, "proxy/maxThreads", s.maxThreads);
    s.acceptRemote = Flag(store, "proxy/acceptRemote", s.acceptRemote);
    s.connectPorts = Text(store, "proxy/connectPorts", s.connectPorts);
    s.logOn = Flag(store, "log/enabled", s.logOn);
    s.logPath = Text(store, "log/path", s.logPath);

    HeaderPolicy& p = s.policy;
    const QString mode = Text(store, "policy/mode", QString()).trimmed().toLower();
    if (mode == QLatin1String("all"))
        p.allowAll = true;
    else if (mode == QLatin1String("listed"))
        p.allowAll = false;
    p.allowText = ListFromFile(Text(store, "policy/allow", ListToFile(p.allowText)));
    p.changeOn = Flag(store, "policy/replaceOn", p.changeOn);
    p.changeText = ListFromFile(Text(store, "policy/replace", ListToFile(p.changeText)));
    p.removeOn = Flag(store, "policy/removeOn", p.removeOn);
    p.removeText = ListFromFile(Text(store, "policy/remove", ListToFile(p.removeText)));
    p.addOn = Flag(store, "policy/addOn", p.addOn);
    p.addText = ListFromFile(Text(store, "policy/add", ListToFile(p.addText)));
    p.logHeaders = s.logOn;
    return s;
}

void SaveProxySettings(QSettings& store, const ProxySettings& s) {
    store.setValue(QStringLiteral("proxy/port"), s.port);
    store.setValue(QStringLiteral("proxy/maxThreads"), s.maxThreads);
    store.setValue(QStringLiteral("proxy/acceptRemote"), s.acceptRemote);
    store.setValue(QStringLiteral("proxy/connectPorts"), s.connectPorts);
    store.setValue(QStringLiteral("log/enabled"), s.logOn);
    store.setValue(QStringLiteral("log/path"), s.logPath);
    const HeaderPolicy& p = s.policy;
    store.setValue(QStringLiteral("policy/mode"),
                   p.allowAll ? QStringLiteral("all") : QStringLiteral("listed"));
    store.setValue(QStringLiteral("policy/allow"), ListToFile(p.allowText));
    store.setValue(QStringLiteral("policy/replaceOn"), p.changeOn);
    store.setValue(QStringLiteral("policy/replace"), ListToFile(p.changeText));
    store.setValue(QStringLiteral("policy/removeOn"), p.removeOn);
    store.setValue(QStringLiteral("policy/remove"), ListToFile(p.removeText));
    store.setValue(QStringLiteral("policy/addOn"), p.addOn);
    store.setValue(QStringLiteral("policy/add"), ListToFile(p.addText));
    store.sync();
}

QString ProxySettingsText(const ProxySettings& settings) {
    // Written through QSettings itself, so the text is exactly what a file
    // given to --config must hold, escapes included.
    QTemporaryFile file;
    if (!file.open())
        return QString();
    {
        QSettings store(file.fileName(), QSettings::IniFormat);
        SaveProxySettings(store, settings);
    }
    // QSettings replaces the file rather than writing into it: read it anew.
    QFile written(file.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(written.readAll());
}
