#pragma once
// One row of the machine's interface table: a plain record with a getter and
// a setter per property. Setters store their value unchanged. Numbers are
// 64-bit so that fast links and long uptimes never wrap or truncate.
#include <QDateTime>
#include <QString>
#include <QtGlobal>

class CInterface {
public:
    // "String that contains the name of the interface. "
    QString InterfaceName() const { return m_InterfaceName; }
    void SetInterfaceName(const QString& strNewValue) { m_InterfaceName = strNewValue; }
    // "Specifies the index that identifies the interface."
    qint64 InterfaceIndex() const { return m_InterfaceIndex; }
    void SetInterfaceIndex(qint64 lngNewValue) { m_InterfaceIndex = lngNewValue; }
    // "Specifies the type of interface." (IANA ifType numbers: 6 Ethernet, 24 loopback, ...)
    qint64 InterfaceType() const { return m_InterfaceType; }
    void SetInterfaceType(qint64 NewValue) { m_InterfaceType = NewValue; }
    // "Specifies the speed of the interface in bits per second."
    qint64 Speed() const { return m_Speed; }
    void SetSpeed(qint64 lngNewValue) { m_Speed = lngNewValue; }
    // "Specifies the physical address of the adapter for this interface."
    QString AdapterAddress() const { return m_AdapterAddress; }
    void SetAdapterAddress(const QString& strNewValue) { m_AdapterAddress = strNewValue; }
    // "Specifies the interface is administratively enabled or disabled. " (1 up, 2 down)
    qint64 AdminStatus() const { return m_AdminStatus; }
    void SetAdminStatus(qint64 NewValue) { m_AdminStatus = NewValue; }
    // "Specifies the operational status of the interface." (RFC 2863 ifOperStatus)
    qint64 OperationalStatus() const { return m_OperationalStatus; }
    void SetOperationalStatus(qint64 NewValue) { m_OperationalStatus = NewValue; }
    // "Specifies the last time the operational status changed." The reader
    // leaves it at its initial null date: the kernel does not expose it.
    QDateTime LastChange() const { return m_LastChange; }
    void SetLastChange(const QDateTime& datNewValue) { m_LastChange = datNewValue; }
    // "Specifies the number of octets of data received through this interface."
    qint64 OctetsReceived() const { return m_OctetsReceived; }
    void SetOctetsReceived(qint64 lngNewValue) { m_OctetsReceived = lngNewValue; }
    // "Specifies the number of unicast packets received through this interface."
    qint64 UnicastPacketsReceived() const { return m_UnicastPacketsReceived; }
    void SetUnicastPacketsReceived(qint64 lngNewValue) { m_UnicastPacketsReceived = lngNewValue; }
    // "Specifies the Maximum Transmission Unit (MTU)."
    qint64 MaximumTransmissionUnit() const { return m_MaximumTransmissionUnit; }
    void SetMaximumTransmissionUnit(qint64 lngNewValue) { m_MaximumTransmissionUnit = lngNewValue; }
    // "Specifies the number of non-unicast packets received through this
    // interface. Broadcast and multicast packets are included."
    qint64 NonunicastPacketsReceived() const { return m_NonunicastPacketsReceived; }
    void SetNonunicastPacketsReceived(qint64 lngNewValue) { m_NonunicastPacketsReceived = lngNewValue; }
    // "Specifies the number of incoming packets that were discarded even though
    // they did not have errors."
    qint64 DiscardedIncomingPackets() const { return m_DiscardedIncomingPackets; }
    void SetDiscardedIncomingPackets(qint64 lngNewValue) { m_DiscardedIncomingPackets = lngNewValue; }
    // "Specifies the number of incoming packets that were discarded because of errors."
    qint64 IncomingErrors() const { return m_IncomingErrors; }
    void SetIncomingErrors(qint64 lngNewValue) { m_IncomingErrors = lngNewValue; }
    // "Specifies the number of incoming packets that were discarded because the
    // protocol was unknown."
    qint64 UnknownProtocolPackets() const { return m_UnknownProtocolPackets; }
    void SetUnknownProtocolPackets(qint64 lngNewValue) { m_UnknownProtocolPackets = lngNewValue; }
    // "Specifies the number of octets of data sent through this interface."
    qint64 OctetsSent() const { return m_OctetsSent; }
    void SetOctetsSent(qint64 lngNewValue) { m_OctetsSent = lngNewValue; }
    // "Specifies the number of unicast packets sent through this interface."
    qint64 UnicastPacketsSent() const { return m_UnicastPacketsSent; }
    void SetUnicastPacketsSent(qint64 lngNewValue) { m_UnicastPacketsSent = lngNewValue; }
    // "Specifies the number of non-unicast packets sent through this interface.
    // Broadcast and multicast packets are included."
    qint64 NonunicastPacketsSent() const { return m_NonunicastPacketsSent; }
    void SetNonunicastPacketsSent(qint64 lngNewValue) { m_NonunicastPacketsSent = lngNewValue; }
    // "Specifies the number of outgoing packets that were discarded even though
    // they did not have errors."
    qint64 DiscardedOutgoingPackets() const { return m_DiscardedOutgoingPackets; }
    void SetDiscardedOutgoingPackets(qint64 lngNewValue) { m_DiscardedOutgoingPackets = lngNewValue; }
    // "Specifies the number of outgoing packets that were discarded because of errors."
    qint64 OutgoingErrors() const { return m_OutgoingErrors; }
    void SetOutgoingErrors(qint64 lngNewValue) { m_OutgoingErrors = lngNewValue; }
    // "Specifies the output queue length." The kernel publishes the length
    // its transmit queue is configured for, not how full it is.
    qint64 OutputQueueLength() const { return m_OutputQueueLength; }
    void SetOutputQueueLength(qint64 lngNewValue) { m_OutputQueueLength = lngNewValue; }
    // "Contains a description of the interface."
    QString InterfaceDescription() const { return m_InterfaceDescription; }
    void SetInterfaceDescription(const QString& strNewValue) { m_InterfaceDescription = strNewValue; }

private:
    QString m_InterfaceName;
    qint64 m_InterfaceIndex = 0;
    qint64 m_InterfaceType = 0;
    qint64 m_Speed = 0;
    QString m_AdapterAddress;
    qint64 m_AdminStatus = 0;
    qint64 m_OperationalStatus = 0;
    QDateTime m_LastChange;
    qint64 m_OctetsReceived = 0;
    qint64 m_UnicastPacketsReceived = 0;
    qint64 m_MaximumTransmissionUnit = 0;
    qint64 m_NonunicastPacketsReceived = 0;
    qint64 m_DiscardedIncomingPackets = 0;
    qint64 m_IncomingErrors = 0;
    qint64 m_UnknownProtocolPackets = 0;
    qint64 m_OctetsSent = 0;
    qint64 m_UnicastPacketsSent = 0;
    qint64 m_NonunicastPacketsSent = 0;
    qint64 m_DiscardedOutgoingPackets = 0;
    qint64 m_OutgoingErrors = 0;
    qint64 m_OutputQueueLength = 0;
    QString m_InterfaceDescription;
};
