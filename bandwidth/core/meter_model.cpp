#include "meter_model.h"

#include <algorithm>
#include <cmath>

namespace {

// Counter growth of one interface; a counter that went back (reset, driver
// reload, re-created link) moved nothing we can know of.
qint64 Growth(qint64 before, qint64 after) {
    return after >= before ? after - before : 0;
}

double KilobytesPerSecond(qint64 bytes, double seconds) {
    return std::round(static_cast<double>(bytes) / seconds) / 1000.0;
}

}  // namespace

MeterModel::MeterModel() : vntIncoming(kChartLength, 0.0), vntOutgoing(kChartLength, 0.0) {}

MeterModel::Moved MeterModel::MovedSince(const MeterReading& previous, const MeterReading& current) const {
    Moved moved;
    const auto same = [](const InterfaceReading& a, const InterfaceReading& b) {
        return a.index == b.index && a.name == b.name;
    };
    for (std::size_t i = 0; i < current.interfaces.size(); ++i) {
        const InterfaceReading& now = current.interfaces[i];
        // The table keeps its order between reads, so the same position is
        // tried first and the search is only for a table that changed.
        auto before = previous.interfaces.begin() + static_cast<std::ptrdiff_t>(std::min(i, previous.interfaces.size()));
        if (before == previous.interfaces.end() || !same(*before, now))
            before = std::find_if(previous.interfaces.begin(), previous.interfaces.end(),
                                  [&](const InterfaceReading& old) { return same(old, now); });
        if (before == previous.interfaces.end())
            continue;  // new interface: its counters so far are not this step's traffic
        moved.received += Growth(before->received, now.received);
        moved.sent += Growth(before->sent, now.sent);
    }
    return moved;
}

void MeterModel::Push(std::vector<double>& chart, double rate) {
    std::rotate(chart.begin(), chart.begin() + 1, chart.end());
    chart.back() = rate;
}

void MeterModel::AddSample(const MeterReading& reading) {
    m_totalReceived = reading.totalReceived;
    m_totalSent = reading.totalSent;
    m_trayImage = m_trayChoice.Choose(reading.totalReceived, reading.totalSent);

    if (!m_previous) {
        m_previous = reading;
        return;
    }
    const std::chrono::duration<double> elapsed = reading.time - m_previous->time;
    if (elapsed.count() <= 0)
        return;

    const Moved moved = MovedSince(*m_previous, reading);
    m_incomingRate = KilobytesPerSecond(moved.received, elapsed.count());
    m_outgoingRate = KilobytesPerSecond(moved.sent, elapsed.count());
    m_receivedSinceStart = m_receivedSinceStart.value_or(0) + moved.received;
    m_sentSinceStart = m_sentSinceStart.value_or(0) + moved.sent;
    Push(vntIncoming, *m_incomingRate);
    Push(vntOutgoing, *m_outgoingRate);
    m_previous = reading;
}

void MeterModel::CheckRecords() {
    if (m_incomingRate && sngRecordIncoming < *m_incomingRate)
        sngRecordIncoming = static_cast<float>(*m_incomingRate);
    if (m_outgoingRate && sngRecordOutgoing < *m_outgoingRate)
        sngRecordOutgoing = static_cast<float>(*m_outgoingRate);
}
