#pragma once
// The kernel's per-interface traffic counters as listed in /proc/net/dev: one
// line per interface, "name:" then 8 receive and 8 transmit counters. The
// counters are 64-bit in the kernel and are kept so here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DevCounters {
    std::string name;
    std::uint64_t rxBytes = 0, rxPackets = 0, rxErrors = 0, rxDropped = 0, rxFifo = 0, rxFrame = 0,
                  rxCompressed = 0, rxMulticast = 0;
    std::uint64_t txBytes = 0, txPackets = 0, txErrors = 0, txDropped = 0, txFifo = 0, txCollisions = 0,
                  txCarrier = 0, txCompressed = 0;
};

// Rows in the file's order. nullopt when the text is not such a table (no
// header, or a row without its 16 counters): the caller then has no counters
// at all rather than wrong ones.
std::optional<std::vector<DevCounters>> ParseProcNetDev(std::string_view text);
