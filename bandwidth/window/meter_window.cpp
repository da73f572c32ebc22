#include "meter_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <tuple>

#include "core/number_format.h"
#include "interface_details_window.h"
#include "line_control.h"
#include "meter_chart.h"
#include "tray_icon_images.h"
#include "value_label.h"
#include "window_style.h"

namespace {

// The layout is measured in twips: 15 twips make one pixel at 96 dpi.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}
constexpr int kLabelHeight = Px(255);
constexpr int kBaseWidth = Px(5475);
constexpr int kBaseHeight = Px(4785);
// The right-hand group ends at 9600 twips; the same margin as the charts' left one follows it.
constexpr int kFullWidth = Px(9600 + 240);
constexpr int kIncomingChartHeight = Px(1695);
constexpr int kOutgoingChartHeight = Px(1815);

// Fonts with the proportions the layout was drawn for, whichever is installed.
const QStringList kNarrowSans = {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                                 QStringLiteral("DejaVu Sans Condensed")};

const QColor kIncomingColour(255, 0, 0);
const QColor kOutgoingColour(30, 144, 255);

std::chrono::nanoseconds SteadyNow() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

// How a control follows the window beyond its base size: the parts right
// of the charts move right as the charts widen, the outgoing half moves down
// as the incoming chart grows taller, and the charts take the extra room.
enum Follow : unsigned {
    Stays = 0,
    MovesRight = 1,
    MovesDown = 2,
    Widens = 4,
    GrowsWithIncoming = 8,
    GrowsWithOutgoing = 16,
};

struct RuleLine {
    const char* name;
    int x1, y1, x2, y2;
    unsigned follow;
};

// The incoming chart's top rule, then the lines that frame the right-hand
// group. As first laid out, the group's box had no top, its sides ran
// on into an empty cell below it and one rule floated alone far above it;
// here Line10 closes the box at the top and the sides end at its last row.
const RuleLine kIncomingChartRule{"Line11", 480, 480, 5160, 480, Widens};
const RuleLine kGroupRules[] = {
    {"Line1", 6720, 2760, 6720, 3480, MovesRight | MovesDown},
    {"Line3", 6720, 3000, 8520, 3000, MovesRight | MovesDown},
    {"Line4", 8520, 2760, 8520, 3000, MovesRight | MovesDown},
    {"Line5", 8400, 3000, 9600, 3000, MovesRight | MovesDown},
    {"Line6", 9600, 2760, 9600, 3480, MovesRight | MovesDown},
    {"Line7", 6720, 3480, 9600, 3480, MovesRight | MovesDown},
    {"Line8", 6720, 3240, 9600, 3240, MovesRight | MovesDown},
    {"Line9", 7560, 3000, 7560, 3480, MovesRight | MovesDown},
    {"Line10", 6720, 2760, 9600, 2760, MovesRight | MovesDown},
};

}  // namespace

QSize MeterWindow::BaseSize() {
    return {kBaseWidth, kBaseHeight};
}

int MeterWindow::FullWidth() {
    return kFullWidth;
}

MeterWindow::MeterWindow(CounterSourcePaths paths, Clock clock, std::optional<bool> trayAvailable,
                         QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_clock(clock ? std::move(clock) : Clock(SteadyNow)),
      m_paths(std::move(paths)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Corvane - Bandwidth Meter"));
    setWindowIcon(::TrayIcon(TrayIconChoice::BothLit));
    // Small, narrow type, so the captions fit the base label widths.
    QFont small = font();
    small.setFamilies(kNarrowSans);
    small.setStyleHint(QFont::SansSerif);
    small.setPointSizeF(8);
    setFont(small);
    setMinimumSize(BaseSize());
    resize(BaseSize());
    m_trayAvailable = trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());

    createRateRows();
    createCharts();
    createRightHandGroup();
    createTimers();
    Load();
}

MeterWindow::~MeterWindow() {
    RemoveTray();
}

QLabel* MeterWindow::AddLabel(const char* name, const QString& caption, int left, int top,
                              int width, Qt::Alignment alignment) {
    return Place(new QLabel(caption, this), name, left, top, width, alignment);
}

ValueLabel* MeterWindow::AddValueLabel(const char* name, int left, int top, int width,
                                       Qt::Alignment alignment) {
    return Place(new ValueLabel(this), name, left, top, width, alignment);
}

template <typename Label>
Label* MeterWindow::Place(Label* label, const char* name, int left, int top, int width,
                          Qt::Alignment alignment) {
    label->setObjectName(QLatin1String(name));
    label->setGeometry(Px(left), Px(top), Px(width), kLabelHeight);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

void MeterWindow::createRateRows() {
    incomingCaption = AddLabel("Label7", QStringLiteral("Incoming:"), 360, 240, 735, Qt::AlignLeft);
    incomingRateLabel = AddValueLabel("Label8", 1080, 240, 615, Qt::AlignRight);
    incomingRateUnit = AddLabel("Label9", QStringLiteral("kBps"), 1800, 240, 375, Qt::AlignLeft);
    incomingRecordCaption =
        AddLabel("Label16", QStringLiteral("Record Incoming:"), 2880, 240, 1335, Qt::AlignLeft);
    incomingRecordLabel = AddValueLabel("RecordIncoming", 4200, 240, 615, Qt::AlignRight);
    incomingRecordUnit = AddLabel("Label11", QStringLiteral("kBps"), 4920, 240, 375, Qt::AlignLeft);

    outgoingCaption =
        AddLabel("Label5", QStringLiteral("Outgoing:"), 360, 2520, 735, Qt::AlignLeft);
    outgoingRateLabel = AddValueLabel("Label6", 1080, 2520, 615, Qt::AlignRight);
    outgoingRateUnit = AddLabel("Label10", QStringLiteral("kBps"), 1800, 2520, 375, Qt::AlignLeft);
    outgoingRecordCaption =
        AddLabel("Label17", QStringLiteral("Record Outgoing:"), 2880, 2520, 1335, Qt::AlignLeft);
    outgoingRecordLabel = AddValueLabel("RecordOutgoing", 4200, 2520, 615, Qt::AlignRight);
    outgoingRecordUnit =
        AddLabel("Label12", QStringLiteral("kBps"), 4920, 2520, 375, Qt::AlignLeft);

    auto& placed = m_placed;
    for (QWidget* label :
         {static_cast<QWidget*>(incomingCaption), static_cast<QWidget*>(incomingRateLabel),
          static_cast<QWidget*>(incomingRateUnit)})
        placed.push_back({label, label->geometry(), Stays});
    for (QWidget* label :
         {static_cast<QWidget*>(incomingRecordCaption), static_cast<QWidget*>(incomingRecordLabel),
          static_cast<QWidget*>(incomingRecordUnit)})
        placed.push_back({label, label->geometry(), MovesRight});
    for (QWidget* label :
         {static_cast<QWidget*>(outgoingCaption), static_cast<QWidget*>(outgoingRateLabel),
          static_cast<QWidget*>(outgoingRateUnit)})
        placed.push_back({label, label->geometry(), MovesDown});
    for (QWidget* label :
         {static_cast<QWidget*>(outgoingRecordCaption), static_cast<QWidget*>(outgoingRecordLabel),
          static_cast<QWidget*>(outgoingRecordUnit)})
        placed.push_back({label, label->geometry(), MovesRight | MovesDown});
}

void MeterWindow::createCharts() {
    incomingChart = new MeterChart(this);
    incomingChart->setObjectName(QStringLiteral("MSChart1"));
    incomingChart->setGeometry(Px(240), Px(480), Px(5055), kIncomingChartHeight);
    outgoingChart = new MeterChart(this);
    outgoingChart->setObjectName(QStringLiteral("MSChart2"));
    outgoingChart->setGeometry(Px(240), Px(2760), Px(5055), kOutgoingChartHeight);
    const RuleLine& rule = kIncomingChartRule;
    incomingChartRule =
        new LineControl(QPoint(Px(rule.x1), Px(rule.y1)), QPoint(Px(rule.x2), Px(rule.y2)), this);
    incomingChartRule->setObjectName(QLatin1String(rule.name));
    incomingChartRule->raise();

    auto& placed = m_placed;
    placed.push_back({incomingChart, incomingChart->geometry(), Widens | GrowsWithIncoming});
    placed.push_back(
        {outgoingChart, outgoingChart->geometry(), MovesDown | Widens | GrowsWithOutgoing});
}

void MeterWindow::createRightHandGroup() {
    QFont groupFont = font();
    groupFont.setFamilies(QStringList{QStringLiteral("Tahoma")} + kNarrowSans);
    groupFont.setStyleHint(QFont::SansSerif);
    groupFont.setPointSizeF(8.25);
    const auto groupLabel = [&](const char* name, const QString& caption, int left, int top,
                                int width, Qt::Alignment alignment) {
        QLabel* label = AddLabel(name, caption, left, top, width, alignment);
        label->setFont(groupFont);
        return label;
    };
    const auto groupValue = [&](const char* name, int left, int top, int width) {
        ValueLabel* label = AddValueLabel(name, left, top, width, Qt::AlignHCenter);
        label->setFont(groupFont);
        return label;
    };
    transparencyCaption = groupLabel("lblType", QStringLiteral("Transparency Control:"), 6720, 2760,
                                     1815, Qt::AlignHCenter);
    sentCaption = groupLabel("Label1", QStringLiteral("Sent"), 6480, 3000, 975, Qt::AlignRight);
    sentSinceStartLabel = groupValue("lblSent", 7680, 2985, 1335);
    sentUnit = groupLabel("Label3", QStringLiteral("Bytes"), 9120, 2985, 495, Qt::AlignLeft);
    receivedCaption =
        groupLabel("Label2", QStringLiteral("Received"), 6480, 3240, 975, Qt::AlignRight);
    receivedSinceStartLabel = groupValue("lblRecv", 7680, 3225, 1335);
    receivedUnit = groupLabel("Label4", QStringLiteral("Bytes"), 9120, 3225, 495, Qt::AlignLeft);

    transparencySlider = new QSlider(Qt::Horizontal, this);
    transparencySlider->setObjectName(QStringLiteral("Slider1"));
    // Inside the cell its rules draw: right of Line4, above Line5, left of
    // where Line6 would continue, so the knob never crosses a rule.
    transparencySlider->setGeometry(
        QRect(QPoint(Px(8520) + 1, Px(2760)), QPoint(Px(9600) - 1, Px(3000) - 1)));
    transparencySlider->setRange(MeterSettings::kOpacityFloor, 255);
    transparencySlider->setValue(255);  // the window opens opaque
    transparencySlider->setToolTip(
        QStringLiteral("Opacity of the meter window, from 15 % to fully opaque.\n"
                       "Transparency needs a desktop with a compositing window manager."));
    connect(transparencySlider, &QSlider::valueChanged, this, [this](int value) {
        TranslucentForm(this, value);
        m_settings.opacity = value;
    });

    auto& placed = m_placed;
    for (QWidget* widget : std::initializer_list<QWidget*>{
             transparencyCaption, sentCaption, sentSinceStartLabel, sentUnit, receivedCaption,
             receivedSinceStartLabel, receivedUnit, transparencySlider})
        placed.push_back({widget, widget->geometry(), MovesRight | MovesDown});

    for (const RuleLine& rule : kGroupRules) {
        auto* line = new LineControl(QPoint(Px(rule.x1), Px(rule.y1)),
                                     QPoint(Px(rule.x2), Px(rule.y2)), this);
        line->setObjectName(QLatin1String(rule.name));
        groupRules.push_back(line);
    }
}

void MeterWindow::Relayout() {
    // Up to the full width the window only uncovers the right-hand group;
    // beyond it the charts take the extra width and the group stays at the
    // right edge. Extra height goes to the charts in their base proportion.
    const int dx = std::max(0, width() - kFullWidth);
    const int dy = std::max(0, height() - kBaseHeight);
    const int dyIncoming =
        dy * kIncomingChartHeight / (kIncomingChartHeight + kOutgoingChartHeight);
    const auto shifted = [&](QRect r, unsigned follow) {
        if (follow & MovesRight)
            r.translate(dx, 0);
        if (follow & MovesDown)
            r.translate(0, dyIncoming);
        if (follow & Widens)
            r.setWidth(r.width() + dx);
        if (follow & GrowsWithIncoming)
            r.setHeight(r.height() + dyIncoming);
        if (follow & GrowsWithOutgoing)
            r.setHeight(r.height() + dy - dyIncoming);
        return r;
    };
    for (const Placed& item : m_placed)
        item.widget->setGeometry(shifted(item.home, item.follow));
    for (auto [rate, unit, extra] :
         {std::tuple{incomingRateLabel, incomingRateUnit, m_incomingRateExtra},
          std::tuple{outgoingRateLabel, outgoingRateUnit, m_outgoingRateExtra}}) {
        rate->resize(rate->width() + extra, rate->height());
        unit->move(unit->x() + extra, unit->y());
    }

    const auto placeRule = [&](LineControl* line, const RuleLine& rule) {
        const QRect r = shifted(
            QRect(QPoint(Px(rule.x1), Px(rule.y1)), QPoint(Px(rule.x2), Px(rule.y2))), rule.follow);
        line->SetEnds(r.topLeft(), r.bottomRight());
    };
    if (incomingChartRule)
        placeRule(incomingChartRule, kIncomingChartRule);
    for (std::size_t i = 0; i < groupRules.size(); ++i)
        placeRule(groupRules[i], kGroupRules[i]);
}

void MeterWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ShowModel();
}

void MeterWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        ShowModel();
}

void MeterWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void MeterWindow::createTimers() {
    sampleTimer = new QTimer(this);
    sampleTimer->setObjectName(QStringLiteral("Timer1"));
    sampleTimer->setInterval(500);
    connect(sampleTimer, &QTimer::timeout, this, &MeterWindow::UpdateMeter);
    recordTimer = new QTimer(this);
    recordTimer->setObjectName(QStringLiteral("Timer3"));
    recordTimer->setInterval(700);
    connect(recordTimer, &QTimer::timeout, this, &MeterWindow::UpdateRecords);
    recordStartTimer = new QTimer(this);
    recordStartTimer->setObjectName(QStringLiteral("Timer5"));
    recordStartTimer->setInterval(3000);
    recordStartTimer->setSingleShot(true);
    connect(recordStartTimer, &QTimer::timeout, recordTimer, qOverload<>(&QTimer::start));
}

void MeterWindow::Load() {
    SetTopMost(this, true);
    TranslucentForm(this, 255);
    // Both charts start from the same 200 zeros.
    incomingChart->SetData(m_model.IncomingChart());
    outgoingChart->SetData(m_model.IncomingChart());
    incomingChart->SetFillColour(kIncomingColour);
    outgoingChart->SetFillColour(kOutgoingColour);
    m_ipHelper = std::make_unique<CIpHelper>(m_paths);
    // Where the desktop has no tray the meter simply runs without an icon.
    m_trayWanted = m_trayAvailable;
    trayMenu = new QMenu(this);
    trayMenu->setObjectName(QStringLiteral("trayMenu"));
    // Rebuilt as it opens, so the list of interfaces is the current one.
    connect(trayMenu, &QMenu::aboutToShow, this, [this] { FillMenu(trayMenu, MenuPlace::Tray); });
    FillMenu(trayMenu, MenuPlace::Tray);
    ShowTray(TrayIconChoice::BothLit,
             TrayTipText(m_ipHelper->BytesReceived(), m_ipHelper->BytesSent(), m_locale));
    incomingRecordLabel->SetValue(FormatRecord(m_model.RecordIncoming(), m_locale));
    outgoingRecordLabel->SetValue(FormatRecord(m_model.RecordOutgoing(), m_locale));
    ApplySettings();
    sampleTimer->start();
    recordStartTimer->start();
}

void MeterWindow::UpdateMeter() {
    const auto interfaces = m_ipHelper->Interfaces();
    const auto now = m_clock();
    if (!m_ipHelper->Supported() && !m_toldNotSupported) {
        // Told once: the meter keeps sampling and picks the counters up again
        // should they become readable.
        m_toldNotSupported = true;
        auto* box = new QMessageBox(QMessageBox::NoIcon, windowTitle(),
                                    CIpHelper::NotSupportedMessage(), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("NotSupportedMessage"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }
    m_lastReading =
        ReadingOf(now, *interfaces, m_ipHelper->BytesReceived(), m_ipHelper->BytesSent());
    m_model.AddSample(Chosen(*m_lastReading, m_settings.interfaces));
    // Put away in the tray or minimised, the window shows nothing: only the
    // tray follows the samples, and the window catches up when it is shown.
    if (isMinimized() || (testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden()))
        ShowTray(m_model.TrayImage(),
                 TrayTipText(m_model.TotalReceived(), m_model.TotalSent(), m_locale));
    else
        ShowModel();
    if (m_details && m_details->isVisible())
        m_details->SetInterfaces(*interfaces);
}

void MeterWindow::ShowModel() {
    // Before the second reading there is nothing to show; labels are cleared
    // so that a fresh start after a change of interfaces shows no old values.
    const auto show = [](ValueLabel* label, const auto& value, const auto& format) {
        const QString text = value ? format(*value) : QString();
        if (label->text() != text)
            label->SetValue(text);
    };
    const auto whole = [](qint64 bytes) { return QString::number(bytes); };
    const auto rate = [this](double kBps) { return FormatRate(kBps, m_locale); };
    show(receivedSinceStartLabel, m_model.ReceivedSinceStart(), whole);
    show(sentSinceStartLabel, m_model.SentSinceStart(), whole);
    ShowTray(m_model.TrayImage(),
             TrayTipText(m_model.TotalReceived(), m_model.TotalSent(), m_locale));
    show(incomingRateLabel, m_model.IncomingRate(), rate);
    show(outgoingRateLabel, m_model.OutgoingRate(), rate);
    FitRate(incomingRateLabel, m_incomingRateExtra);
    FitRate(outgoingRateLabel, m_outgoingRateExtra);
    incomingChart->SetData(m_model.IncomingChart());
    outgoingChart->SetData(m_model.OutgoingChart());
}

void MeterWindow::FitRate(ValueLabel* rate, int& extraWidth) {
    // Between the unit and the record's caption there is room to spare; a
    // rate that does not fit even the smallest type reaches into it rather
    // than into its own caption. Records have at most 7 digits and always fit.
    constexpr int kBaseWidth = Px(615);
    constexpr int kMostExtra = Px(2880) - Px(1800 + 375) - 4;
    const int wanted = std::clamp(rate->WidthNeeded() - kBaseWidth, 0, kMostExtra);
    if (wanted == extraWidth)
        return;
    extraWidth = wanted;
    Relayout();
}

void MeterWindow::UpdateRecords() {
    m_model.CheckRecords();
    // Records change rarely; most checks end here without formatting anything.
    const std::pair<float, float> records{m_model.RecordIncoming(), m_model.RecordOutgoing()};
    if (m_shownRecords && *m_shownRecords == records)
        return;
    m_shownRecords = records;
    incomingRecordLabel->SetValue(FormatRecord(records.first, m_locale));
    outgoingRecordLabel->SetValue(FormatRecord(records.second, m_locale));
}

void MeterWindow::SetInterfaces(const InterfaceChoice& choice) {
    if (choice == m_settings.interfaces)
        return;
    m_settings.interfaces = choice;
    m_model = MeterModel();
    m_shownRecords.reset();
    // The last reading seeds the fresh start, so the next sample already has
    // a rate to show.
    if (m_lastReading)
        m_model.AddSample(Chosen(*m_lastReading, choice));
    ShowModel();
    UpdateRecords();
}

void MeterWindow::ShowTray(TrayIconChoice::Image image, const QString& tip) {
    const bool changed = image != m_trayImage || trayIcon == nullptr;
    m_trayImage = image;
    m_trayTip = tip;
    if (trayIcon == nullptr) {
        if (!m_trayWanted)
            return;
        trayIcon = new QSystemTrayIcon(this);
        trayIcon->setObjectName(QStringLiteral("nidTray"));
        trayIcon->setIcon(::TrayIcon(image));
        trayIcon->setToolTip(tip);
        connect(trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        ToggleShown();
                });
        trayIcon->setContextMenu(trayMenu);
        trayIcon->show();
        return;
    }
    if (changed)
        trayIcon->setIcon(::TrayIcon(image));
    if (trayIcon->toolTip() != tip)
        trayIcon->setToolTip(tip);
}

void MeterWindow::RemoveTray() {
    if (trayIcon == nullptr)
        return;
    trayIcon->hide();
    delete trayIcon;
    trayIcon = nullptr;
}

void MeterWindow::StopMeter() {
    sampleTimer->stop();
    recordTimer->stop();
    recordStartTimer->stop();
    m_trayWanted = false;
    RemoveTray();
    if (m_details)
        m_details->close();
}

void MeterWindow::closeEvent(QCloseEvent* event) {
    SaveSettings();
    if (!m_quitting && m_settings.keepInTray && trayIcon != nullptr) {
        // The user asked for the meter to live on in the tray.
        hide();
        event->ignore();
        return;
    }
    StopMeter();
    event->accept();
}
