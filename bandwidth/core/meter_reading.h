#pragma once
// One timestamped reading of the counters: what the meter's arithmetic is fed.
// The time comes from a monotonic clock and is taken by the caller, so the
// arithmetic itself never looks at a clock.
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <vector>

#include "c_interfaces.h"

struct InterfaceReading {
    QString name;
    qint64 index = 0;  // a link re-created under the same name gets a new index
    qint64 received = 0;
    qint64 sent = 0;
    bool loopback = false;
};

struct MeterReading {
    std::chrono::nanoseconds time{0};
    std::vector<InterfaceReading> interfaces;
    qint64 totalReceived = 0;  // the reader's totals over every interface
    qint64 totalSent = 0;
};

// The reading of one read of the interface table.
MeterReading ReadingOf(std::chrono::nanoseconds time, const CInterfaces& interfaces,
                       qint64 totalReceived, qint64 totalSent);
