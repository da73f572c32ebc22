/*
 * Packs one sample for the meter: the caller's monotonic time and totals, plus one
 * InterfaceReading per interface in the collection's walk order, marked loopback when its type
 * number is 24.
 */
#include "meter_reading.h"

namespace {
constexpr qint64 kLoopbackType = 24;  // IANA ifType softwareLoopback
}

MeterReading ReadingOf(std::chrono::nanoseconds time, const CInterfaces& interfaces,
                       qint64 totalReceived, qint64 totalSent) {
    MeterReading reading;
    reading.time = time;
    reading.totalReceived = totalReceived;
    reading.totalSent = totalSent;
    // Reserving the whole count once spares reallocation during the pushes below.
    reading.interfaces.reserve(static_cast<std::size_t>(interfaces.Count()));
    for (const auto& objInterface : interfaces)
        reading.interfaces.push_back({objInterface->InterfaceName(), objInterface->InterfaceIndex(),
                                      objInterface->OctetsReceived(), objInterface->OctetsSent(),
                                      objInterface->InterfaceType() == kLoopbackType});
    return reading;
}
