#pragma once
// The meter's window: rates, records, charts, bytes since start, the tray
// icon and the transparency slider. It only wires the reader and the meter's
// arithmetic to its controls; it computes nothing itself.
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "core/c_ip_helper.h"
#include "core/meter_model.h"

class QLabel;
class QSlider;
class QSystemTrayIcon;
class QTimer;
class MeterChart;
class ValueLabel;

class Form1 : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::nanoseconds()>;

    // paths: where the counters are read (the machine's by default);
    // clock: a monotonic clock (steady_clock by default).
    explicit Form1(CounterSourcePaths paths = {}, Clock clock = {}, QWidget* parent = nullptr);
    ~Form1() override;

    // The tooltip text and picture of the tray icon, also kept where the
    // desktop has no tray.
    QString TrayTip() const { return m_trayTip; }
    TrayIconChoice::Image TrayImage() const { return m_trayImage; }
    // Null where the desktop has no tray or after the window closed.
    QSystemTrayIcon* TrayIcon() const { return nidTray; }

public slots:
    // One sample: read the counters once, feed the arithmetic, show the result.
    void UpdateMeter();
    // The record check of Timer3.
    void UpdateRecords();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createRateRows();
    void createCharts();
    void createRightHandGroup();
    void createTimers();
    void Load();
    void ShowTray(TrayIconChoice::Image image, const QString& tip);
    void RemoveTray();
    QLabel* AddLabel(const char* name, const QString& caption, int left, int top, int width, Qt::Alignment alignment);
    ValueLabel* AddValueLabel(const char* name, int left, int top, int width, Qt::Alignment alignment);
    template <typename Label>
    Label* Place(Label* label, const char* name, int left, int top, int width, Qt::Alignment alignment);

    Clock m_clock;
    CounterSourcePaths m_paths;
    std::unique_ptr<CIpHelper> m_ipHelper;
    MeterModel m_model;
    bool m_toldNotSupported = false;
    bool m_trayWanted = false;
    QString m_trayTip;
    TrayIconChoice::Image m_trayImage = TrayIconChoice::BothLit;

    ValueLabel* Label8 = nullptr;
    ValueLabel* Label6 = nullptr;
    ValueLabel* RecordIncoming = nullptr;
    ValueLabel* RecordOutgoing = nullptr;
    ValueLabel* lblRecv = nullptr;
    ValueLabel* lblSent = nullptr;
    MeterChart* MSChart1 = nullptr;
    MeterChart* MSChart2 = nullptr;
    QSlider* Slider1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer3 = nullptr;
    QTimer* Timer5 = nullptr;
    QSystemTrayIcon* nidTray = nullptr;
};
