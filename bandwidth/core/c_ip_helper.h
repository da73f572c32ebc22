#pragma once
// Entry point to the machine's interface table. Every read of Interfaces()
// fetches the table anew (one read of the counter file, then the attributes of
// each interface) and recomputes the two totals over every row, loopback,
// disabled and down interfaces included.
#include <QString>
#include <QtGlobal>

#include <memory>
#include <string>

#include "c_interfaces.h"

struct CounterSourcePaths {
    std::string procNetDev = "/proc/net/dev";
    std::string sysClassNet = "/sys/class/net";
};

class CIpHelper {
public:
    // What the user is told when the counters cannot be read at all.
    static QString NotSupportedMessage() { return QStringLiteral("IP Helper is not supported by this system."); }

    explicit CIpHelper(CounterSourcePaths paths = {});

    // Reads the table, keeps and returns the new collection. When the counters
    // cannot be read the collection is empty, both totals are 0 and
    // Supported() turns false until a read succeeds again.
    std::shared_ptr<CInterfaces> Interfaces();
    // Replaces the held collection; the totals stay as they are.
    void SetInterfaces(std::shared_ptr<CInterfaces> vData);
    // The collection of the last read or set; null before the first.
    std::shared_ptr<CInterfaces> Current() const { return m_interfaces; }

    qint64 BytesReceived() const { return m_bytesReceived; }
    qint64 BytesSent() const { return m_bytesSent; }
    bool Supported() const { return m_supported; }

private:
    void LoadInterfaceTable(CInterfaces& interfaces);

    CounterSourcePaths m_paths;
    std::shared_ptr<CInterfaces> m_interfaces;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesSent = 0;
    bool m_supported = true;
    std::string m_text;  // kept between reads to spare an allocation per sample
};
