#pragma once
// What the kernel tells about one interface besides its traffic counters, from
// /sys/class/net/<name>/, in the numbering the interface record uses.
#include <cstdint>
#include <string>
#include <vector>

struct LinkAttributes {
    std::int64_t index = 0;
    std::int64_t type = 0;        // IANA ifType: 6 Ethernet, 24 loopback, 71 wireless, ...
    std::int64_t mtu = 0;
    std::int64_t speed = 0;       // bits per second; 0 when the link reports none
    std::vector<std::uint8_t> address;
    std::int64_t adminStatus = 0; // 1 up, 2 down
    std::int64_t operStatus = 0;  // RFC 2863: 1 up, 2 down, 3 testing, 4 unknown, 5 dormant, 6 not present, 7 lower layer down
    std::int64_t unknownProtocolPackets = 0;
    std::int64_t outputQueueLength = 0;
    std::string description;      // the administrator's alias, else the driver's name
};

// An interface that vanished between the counter read and this one, or an
// attribute the link lacks, leaves the matching fields at 0 or empty.
LinkAttributes ReadLinkAttributes(const std::string& sysClassNet, const std::string& name);

// Kernel hardware type (ARPHRD_*) to IANA ifType.
std::int64_t IanaInterfaceType(std::int64_t hardwareType, bool wireless);
// Kernel operstate word to the RFC 2863 number; 0 for an empty or unknown word.
std::int64_t OperationalStatusNumber(const std::string& operstate);
