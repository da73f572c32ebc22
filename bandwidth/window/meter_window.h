#pragma once
// The meter's window: rates, records, charts, bytes since start, the tray
// icon and the transparency slider, the menu of the window and the tray, and
// the interface details window. It only wires the reader and the meter's
// arithmetic to its controls; it computes nothing itself.
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/c_ip_helper.h"
#include "core/interface_choice.h"
#include "core/meter_model.h"
#include "core/meter_settings.h"
#include "interface_details_window.h"

class QLabel;
class QMenu;
class QSlider;
class QSystemTrayIcon;
class QTimer;
class LineControl;
class MeterChart;
class ValueLabel;

class MeterWindow : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::nanoseconds()>;
    enum class MenuPlace { Window, Tray };

    // paths: where the counters are read (the machine's by default);
    // clock: a monotonic clock (steady_clock by default);
    // trayAvailable: whether the desktop has a tray (asked of the desktop by default).
    explicit MeterWindow(CounterSourcePaths paths = {}, Clock clock = {},
                         std::optional<bool> trayAvailable = {}, QWidget* parent = nullptr);
    ~MeterWindow() override;

    // The tooltip text and picture of the tray icon, also kept where the
    // desktop has no tray.
    QString TrayTip() const { return m_trayTip; }
    TrayIconChoice::Image TrayImage() const { return m_trayImage; }
    const CIpHelper& IpHelper() const { return *m_ipHelper; }
    // Null where the desktop has no tray or after the window closed.
    QSystemTrayIcon* TrayIcon() const { return trayIcon; }

    // Clears menu and fills it with the entries for the window's context menu
    // or the tray icon's menu, as things stand now.
    void FillMenu(QMenu* menu, MenuPlace place);

    InterfaceChoice Interfaces() const { return m_settings.interfaces; }
    // Counts only the chosen interfaces from now on; records, charts and
    // bytes since start begin afresh.
    void SetInterfaces(const InterfaceChoice& choice);
    void SetAlwaysOnTop(bool on);
    void SetKeepInTray(bool on);
    bool KeepInTray() const { return m_settings.keepInTray; }
    // Widens the window so the totals and the transparency slider show, or
    // back to the base width.
    void ShowTotalsAndTransparency(bool show);
    bool TotalsAndTransparencyShown() const;
    void ToggleShown();
    // Opens (or raises) the interface details window.
    void ShowDetails();
    InterfaceDetailsWindow* DetailsWindow() const { return m_details; }
    // Ends the program, whatever "Keep running in the tray" says.
    void Quit();

    // The base size, which is also the smallest, and the width at which
    // the right-hand group is wholly in view.
    static QSize BaseSize();
    static int FullWidth();

public slots:
    // One sample: read the counters once, feed the arithmetic, show the result.
    void UpdateMeter();
    // The record check of the record timer.
    void UpdateRecords();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A control's own place and how it follows a window larger than its base size.
    struct Placed {
        QWidget* widget;
        QRect home;
        unsigned follow;
    };

    void createRateRows();
    void createCharts();
    void createRightHandGroup();
    void createTimers();
    void Load();
    void ApplySettings();
    void SaveSettings();
    void Relayout();
    void ShowModel();
    void PlaceDetails();
    void FitRate(ValueLabel* rate, int& extraWidth);
    void ShowTray(TrayIconChoice::Image image, const QString& tip);
    void RemoveTray();
    void StopMeter();
    QLabel* AddLabel(const char* name, const QString& caption, int left, int top, int width,
                     Qt::Alignment alignment);
    ValueLabel* AddValueLabel(const char* name, int left, int top, int width,
                              Qt::Alignment alignment);
    template <typename Label>
    Label* Place(Label* label, const char* name, int left, int top, int width,
                 Qt::Alignment alignment);

    Clock m_clock;
    CounterSourcePaths m_paths;
    std::unique_ptr<CIpHelper> m_ipHelper;
    MeterModel m_model;
    std::optional<MeterReading> m_lastReading;
    std::optional<std::pair<float, float>>
        m_shownRecords;  // incoming, outgoing  // every interface, before the choice
    MeterSettings m_settings;
    // The system's number formats, taken once: asking for them at every
    // sample costs more than the formatting.
    QLocale m_locale = QLocale::system();
    bool m_toldNotSupported = false;
    bool m_trayAvailable = false;
    bool m_trayWanted = false;
    bool m_quitting = false;
    QString m_trayTip;
    TrayIconChoice::Image m_trayImage = TrayIconChoice::BothLit;

    // Incoming row and chart.
    QLabel* incomingCaption = nullptr;
    ValueLabel* incomingRateLabel = nullptr;
    QLabel* incomingRateUnit = nullptr;
    QLabel* incomingRecordCaption = nullptr;
    ValueLabel* incomingRecordLabel = nullptr;
    QLabel* incomingRecordUnit = nullptr;
    MeterChart* incomingChart = nullptr;
    LineControl* incomingChartRule = nullptr;
    // Outgoing row and chart.
    QLabel* outgoingCaption = nullptr;
    ValueLabel* outgoingRateLabel = nullptr;
    QLabel* outgoingRateUnit = nullptr;
    QLabel* outgoingRecordCaption = nullptr;
    ValueLabel* outgoingRecordLabel = nullptr;
    QLabel* outgoingRecordUnit = nullptr;
    MeterChart* outgoingChart = nullptr;
    // The right-hand group: transparency and bytes since start, in a ruled box.
    QLabel* transparencyCaption = nullptr;
    QSlider* transparencySlider = nullptr;
    QLabel* sentCaption = nullptr;
    ValueLabel* sentSinceStartLabel = nullptr;
    QLabel* sentUnit = nullptr;
    QLabel* receivedCaption = nullptr;
    ValueLabel* receivedSinceStartLabel = nullptr;
    QLabel* receivedUnit = nullptr;
    std::vector<LineControl*> groupRules;
    std::vector<Placed> m_placed;
    // How far each rate reaches right of its own place, taking its unit
    // along, for a number too long even for the smallest type.
    int m_incomingRateExtra = 0;
    int m_outgoingRateExtra = 0;

    QTimer* sampleTimer = nullptr;
    QTimer* recordTimer = nullptr;
    QTimer* recordStartTimer = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* trayMenu = nullptr;
    QPointer<InterfaceDetailsWindow> m_details;
};
