/*
 * Builds the interface table from the kernel's counter file and per-interface attribute reads,
 * summing byte totals over every row. Interfaces makes a new collection, fills it through
 * LoadInterfaceTable and keeps it as current. LoadInterfaceTable parses the counter text,
 * refreshes the cached link attributes through ReadAttributes when SameLinks finds the name list
 * changed or every-sample reading is on, then pairs each counter row with the cached link at the
 * same position.
 */
#include "c_ip_helper.h"

#include <limits>

#include "adapter_address.h"

namespace {

// The kernel's counters are unsigned 64-bit; beyond 2^63 (centuries of
// traffic) the value is held at the largest the record can store.
qint64 Stored(std::uint64_t counter) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    return static_cast<qint64>(counter > kMax ? kMax : counter);
}

// Totals of clamped counters could in theory pass the largest value; they
// stop there instead of turning negative.
void AddTo(qint64& total, qint64 counter) {
    // Written as a subtraction so the test itself cannot overflow; counters are never negative
    // after Stored, so max minus counter stays in range.
    if (total > std::numeric_limits<qint64>::max() - counter)
        total = std::numeric_limits<qint64>::max();
    else
        total += counter;
}

}  // namespace

CIpHelper::CIpHelper(CounterSourcePaths paths)
    : m_paths(std::move(paths)), m_counterFile(m_paths.procNetDev) {}

std::shared_ptr<CInterfaces> CIpHelper::Interfaces() {
    auto interfaces = std::make_shared<CInterfaces>();
    LoadInterfaceTable(*interfaces);
    m_interfaces = interfaces;
    return interfaces;
}

void CIpHelper::SetInterfaces(std::shared_ptr<CInterfaces> vData) {
    m_interfaces = std::move(vData);
}

void CIpHelper::LoadInterfaceTable(CInterfaces& interfaces) {
    // Zeroed first, so a failed read leaves both totals at 0 rather than at the last sample's
    // values.
    m_bytesReceived = 0;
    m_bytesSent = 0;
    std::optional<std::vector<DevCounters>> rows;
    if (m_counterFile.Read(m_text))
        rows = ParseProcNetDev(m_text);
    // Reflects only this read: one success after failures turns it true again.
    m_supported = rows.has_value();
    if (!rows)
        return;

    // Names are compared by position, so a reorder of the same interfaces also triggers a reread;
    // this keeps m_links[i] describing rows[i].
    if (m_attributesEverySample || !SameLinks(*rows))
        ReadAttributes(*rows);

    for (std::size_t i = 0; i < rows->size(); ++i) {
        const DevCounters& row = (*rows)[i];
        // After the check above m_links has as many entries as rows, in the same order, so index i
        // names the same interface.
        const KnownLink& known = m_links[i];
        const LinkAttributes& link = known.link;
        auto objInterface = std::make_shared<CInterface>();
        objInterface->SetInterfaceDescription(known.description);
        objInterface->SetAdapterAddress(known.address);
        objInterface->SetInterfaceIndex(link.index);
        objInterface->SetInterfaceType(link.type);
        objInterface->SetMaximumTransmissionUnit(link.mtu);
        objInterface->SetSpeed(link.speed);
        objInterface->SetAdminStatus(link.adminStatus);
        objInterface->SetOperationalStatus(link.operStatus);
        objInterface->SetOctetsReceived(Stored(row.rxBytes));
        // The kernel counts multicast among the received packets and has no
        // broadcast count of its own; what is not multicast counts as unicast.
        objInterface->SetUnicastPacketsReceived(
            Stored(row.rxPackets >= row.rxMulticast ? row.rxPackets - row.rxMulticast : 0));
        objInterface->SetNonunicastPacketsReceived(Stored(row.rxMulticast));
        objInterface->SetDiscardedIncomingPackets(Stored(row.rxDropped));
        objInterface->SetIncomingErrors(Stored(row.rxErrors));
        // Taken from the attribute read, so unlike the counters this value may be as old as the
        // last attribute refresh.
        objInterface->SetUnknownProtocolPackets(link.unknownProtocolPackets);
        objInterface->SetOctetsSent(Stored(row.txBytes));
        // No multicast count for sent packets exists, so all count as unicast.
        objInterface->SetUnicastPacketsSent(Stored(row.txPackets));
        objInterface->SetNonunicastPacketsSent(0);
        objInterface->SetDiscardedOutgoingPackets(Stored(row.txDropped));
        objInterface->SetOutgoingErrors(Stored(row.txErrors));
        objInterface->SetOutputQueueLength(link.outputQueueLength);
        objInterface->SetInterfaceName(known.interfaceName);
        // The totals add the clamped values from the record, for every row.
        AddTo(m_bytesReceived, objInterface->OctetsReceived());
        AddTo(m_bytesSent, objInterface->OctetsSent());
        interfaces.Add(objInterface);
    }
}

bool CIpHelper::SameLinks(const std::vector<DevCounters>& rows) const {
    if (rows.size() != m_links.size())
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name != m_links[i].name)
            return false;
    return true;
}

void CIpHelper::ReadAttributes(const std::vector<DevCounters>& rows) {
    // Counted so tests can see that an unchanged table causes no reread.
    ++m_attributeReads;
    m_links.clear();
    m_links.reserve(rows.size());
    for (const DevCounters& row : rows) {
        KnownLink known;
        known.name = row.name;
        known.interfaceName = QString::fromStdString(row.name);
        // An interface gone since the counter read gets zero fields and an empty address and
        // description, and the row still carries them.
        known.link = ReadLinkAttributes(m_paths.sysClassNet, row.name);
        known.description = QString::fromStdString(known.link.description);
        known.address = FormatAdapterAddress(known.link.address);
        m_links.push_back(std::move(known));
    }
}
