#pragma once
// Entry point to the machine's interface table. Every read of Interfaces()
// fetches the counters anew (one read of the counter file) and recomputes the
// two totals over every row, loopback, disabled and down interfaces included.
// The other attributes (index, type, MTU, speed, address, states,
// description) rarely change and cost a dozen file reads per interface, so
// they are read again only when the set of interfaces changes, or at every
// read while SetAttributesEverySample(true) is on (someone is looking at them).
#include <QString>
#include <QtGlobal>

#include <memory>
#include <string>
#include <vector>

#include "c_interfaces.h"
#include "link_attributes.h"
#include "proc_net_dev.h"
#include "small_file.h"

struct CounterSourcePaths {
    std::string procNetDev = "/proc/net/dev";
    std::string sysClassNet = "/sys/class/net";
};

class CIpHelper {
public:
    // What the user is told when the counters cannot be read at all.
    static QString NotSupportedMessage() {
        return QStringLiteral("IP Helper is not supported by this system.");
    }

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

    void SetAttributesEverySample(bool on) { m_attributesEverySample = on; }
    bool AttributesEverySample() const { return m_attributesEverySample; }
    // How many times the attributes were read; for tests and benchmarks.
    qint64 AttributeReads() const { return m_attributeReads; }

private:
    struct KnownLink {
        std::string name;
        QString interfaceName;
        QString description;
        QString address;
        LinkAttributes link;
    };

    void LoadInterfaceTable(CInterfaces& interfaces);
    bool SameLinks(const std::vector<DevCounters>& rows) const;
    void ReadAttributes(const std::vector<DevCounters>& rows);

    CounterSourcePaths m_paths;
    std::shared_ptr<CInterfaces> m_interfaces;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesSent = 0;
    bool m_supported = true;
    bool m_attributesEverySample = false;
    qint64 m_attributeReads = 0;
    std::vector<KnownLink> m_links;  // in the counter file's order, as last read
    RereadFile m_counterFile;
    std::string m_text;  // kept between reads to spare an allocation per sample
};
