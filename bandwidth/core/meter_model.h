#pragma once
// The meter's arithmetic: rates, bytes since start, records, chart data and
// the tray picture, fed with timestamped readings.
//
// Rates are computed per interface between two consecutive readings: an
// interface that appears, vanishes or restarts its counters adds nothing for
// that step, so no rate is ever negative. A rate is the bytes moved divided by
// the real time between the readings, in whole bytes per second, shown in kB
// per second (1 kB = 1000 bytes). The first reading has nothing to compare
// with and shows no rate.
#include <QtGlobal>

#include <optional>
#include <vector>

#include "meter_reading.h"
#include "tray_icon_choice.h"

class MeterModel {
public:
    static constexpr int kChartLength = 200;

    MeterModel();

    // One sample. A reading whose time is not after the previous one leaves
    // the rates, bytes since start and charts alone (its bytes are counted at
    // the next reading) but still updates the totals and the tray picture.
    void AddSample(const MeterReading& reading);
    // The record check: a record rises to the rate on display, if higher.
    void CheckRecords();

    std::optional<double> IncomingRate() const { return m_incomingRate; }
    std::optional<double> OutgoingRate() const { return m_outgoingRate; }
    // Bytes moved since the first reading; none before the second.
    std::optional<qint64> ReceivedSinceStart() const { return m_receivedSinceStart; }
    std::optional<qint64> SentSinceStart() const { return m_sentSinceStart; }
    float RecordIncoming() const { return sngRecordIncoming; }
    float RecordOutgoing() const { return sngRecordOutgoing; }
    // The last kChartLength rates, oldest first, newest last; positions no
    // rate has reached yet hold 0.
    const std::vector<double>& IncomingChart() const { return vntIncoming; }
    const std::vector<double>& OutgoingChart() const { return vntOutgoing; }
    // Totals of the last reading (0 before the first) and the tray picture
    // (both screens lit before the first).
    qint64 TotalReceived() const { return m_totalReceived; }
    qint64 TotalSent() const { return m_totalSent; }
    TrayIconChoice::Image TrayImage() const { return m_trayImage; }

private:
    struct Moved {
        qint64 received = 0;
        qint64 sent = 0;
    };
    Moved MovedSince(const MeterReading& previous, const MeterReading& current) const;
    static void Push(std::vector<double>& chart, double rate);

    std::optional<MeterReading> m_previous;
    std::optional<double> m_incomingRate;
    std::optional<double> m_outgoingRate;
    std::optional<qint64> m_receivedSinceStart;
    std::optional<qint64> m_sentSinceStart;
    float sngRecordIncoming = 0;
    float sngRecordOutgoing = 0;
    std::vector<double> vntIncoming;
    std::vector<double> vntOutgoing;
    qint64 m_totalReceived = 0;
    qint64 m_totalSent = 0;
    TrayIconChoice m_trayChoice;
    TrayIconChoice::Image m_trayImage = TrayIconChoice::BothLit;
};
