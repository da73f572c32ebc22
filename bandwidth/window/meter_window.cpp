#include "meter_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>

#include "core/number_format.h"
#include "line_control.h"
#include "meter_chart.h"
#include "tray_icon_images.h"
#include "value_label.h"
#include "window_style.h"

namespace {

// The layout is designed in twips: 15 twips make one pixel at 96 dpi.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}
constexpr int kLabelHeight = Px(255);

// Fonts with the proportions the layout was drawn for, whichever is installed.
const QStringList kNarrowSans = {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                                 QStringLiteral("DejaVu Sans Condensed")};

const QColor kIncomingColour(255, 0, 0);
const QColor kOutgoingColour(30, 144, 255);

std::chrono::nanoseconds SteadyNow() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

}  // namespace

Form1::Form1(CounterSourcePaths paths, Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Window), m_clock(clock ? std::move(clock) : Clock(SteadyNow)), m_paths(std::move(paths)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Corvane - Bandwidth Meter"));
    setWindowIcon(::TrayIcon(TrayIconChoice::BothLit));
    // Small, narrow type, so the captions fit the designed label widths.
    QFont small = font();
    small.setFamilies(kNarrowSans);
    small.setStyleHint(QFont::SansSerif);
    small.setPointSizeF(8);
    setFont(small);
    resize(Px(5475), Px(4785));

    createRateRows();
    createCharts();
    createRightHandGroup();
    createTimers();
    Load();
}

Form1::~Form1() {
    RemoveTray();
}

QLabel* Form1::AddLabel(const char* name, const QString& caption, int left, int top, int width,
                        Qt::Alignment alignment) {
    return Place(new QLabel(caption, this), name, left, top, width, alignment);
}

ValueLabel* Form1::AddValueLabel(const char* name, int left, int top, int width, Qt::Alignment alignment) {
    return Place(new ValueLabel(this), name, left, top, width, alignment);
}

template <typename Label>
Label* Form1::Place(Label* label, const char* name, int left, int top, int width, Qt::Alignment alignment) {
    label->setObjectName(QLatin1String(name));
    label->setGeometry(Px(left), Px(top), Px(width), kLabelHeight);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

void Form1::createRateRows() {
    AddLabel("Label7", QStringLiteral("Incoming:"), 360, 240, 735, Qt::AlignLeft);
    Label8 = AddValueLabel("Label8", 1080, 240, 615, Qt::AlignRight);
    AddLabel("Label9", QStringLiteral("kBps"), 1800, 240, 375, Qt::AlignLeft);
    AddLabel("Label16", QStringLiteral("Record Incoming:"), 2880, 240, 1335, Qt::AlignLeft);
    RecordIncoming = AddValueLabel("RecordIncoming", 4200, 240, 615, Qt::AlignRight);
    AddLabel("Label11", QStringLiteral("kBps"), 4920, 240, 375, Qt::AlignLeft);

    AddLabel("Label5", QStringLiteral("Outgoing:"), 360, 2520, 735, Qt::AlignLeft);
    Label6 = AddValueLabel("Label6", 1080, 2520, 615, Qt::AlignRight);
    AddLabel("Label10", QStringLiteral("kBps"), 1800, 2520, 375, Qt::AlignLeft);
    AddLabel("Label17", QStringLiteral("Record Outgoing:"), 2880, 2520, 1335, Qt::AlignLeft);
    RecordOutgoing = AddValueLabel("RecordOutgoing", 4200, 2520, 615, Qt::AlignRight);
    AddLabel("Label12", QStringLiteral("kBps"), 4920, 2520, 375, Qt::AlignLeft);
}

void Form1::createCharts() {
    MSChart1 = new MeterChart(this);
    MSChart1->setObjectName(QStringLiteral("MSChart1"));
    MSChart1->setGeometry(Px(240), Px(480), Px(5055), Px(1695));
    MSChart2 = new MeterChart(this);
    MSChart2->setObjectName(QStringLiteral("MSChart2"));
    MSChart2->setGeometry(Px(240), Px(2760), Px(5055), Px(1815));
    // The rule along the top of the incoming chart.
    auto* line11 = new LineControl(QPoint(Px(480), Px(480)), QPoint(Px(5160), Px(480)), this);
    line11->setObjectName(QStringLiteral("Line11"));
    line11->raise();
}

void Form1::createRightHandGroup() {
    QFont groupFont = font();
    groupFont.setFamilies(QStringList{QStringLiteral("Tahoma")} + kNarrowSans);
    groupFont.setStyleHint(QFont::SansSerif);
    groupFont.setPointSizeF(8.25);
    const auto groupLabel = [&](const char* name, const QString& caption, int left, int top, int width,
                                Qt::Alignment alignment) {
        QLabel* label = AddLabel(name, caption, left, top, width, alignment);
        label->setFont(groupFont);
        return label;
    };
    const auto groupValue = [&](const char* name, int left, int top, int width) {
        ValueLabel* label = AddValueLabel(name, left, top, width, Qt::AlignHCenter);
        label->setFont(groupFont);
        return label;
    };
    groupLabel("lblType", QStringLiteral("Transparency Control:"), 6720, 2760, 1815, Qt::AlignHCenter);
    groupLabel("Label1", QStringLiteral("Sent"), 6480, 3000, 975, Qt::AlignRight);
    lblSent = groupValue("lblSent", 7680, 2985, 1335);
    groupLabel("Label3", QStringLiteral("Bytes"), 9120, 2985, 495, Qt::AlignLeft);
    groupLabel("Label2", QStringLiteral("Received"), 6480, 3240, 975, Qt::AlignRight);
    lblRecv = groupValue("lblRecv", 7680, 3225, 1335);
    groupLabel("Label4", QStringLiteral("Bytes"), 9120, 3225, 495, Qt::AlignLeft);

    Slider1 = new QSlider(Qt::Horizontal, this);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    Slider1->setGeometry(Px(8520), Px(2760), Px(1095), Px(240));
    Slider1->setRange(0, 255);
    Slider1->setValue(255);  // the window opens opaque
    connect(Slider1, &QSlider::valueChanged, this, [this](int value) { TranslucentForm(this, value); });

    struct Rule {
        const char* name;
        int x1, y1, x2, y2;
    };
    static const Rule kRules[] = {
        {"Line1", 6720, 2760, 6720, 3720}, {"Line3", 6720, 3000, 8520, 3000}, {"Line4", 8520, 2760, 8520, 3000},
        {"Line5", 8400, 3000, 9600, 3000}, {"Line6", 9600, 3000, 9600, 3720}, {"Line7", 6720, 3480, 9600, 3480},
        {"Line8", 6720, 3240, 9600, 3240}, {"Line9", 7560, 3000, 7560, 3480}, {"Line10", 6720, 1080, 9600, 1080},
    };
    for (const Rule& rule : kRules) {
        auto* line = new LineControl(QPoint(Px(rule.x1), Px(rule.y1)), QPoint(Px(rule.x2), Px(rule.y2)), this);
        line->setObjectName(QLatin1String(rule.name));
    }
}

void Form1::createTimers() {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &Form1::UpdateMeter);
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(700);
    connect(Timer3, &QTimer::timeout, this, &Form1::UpdateRecords);
    Timer5 = new QTimer(this);
    Timer5->setObjectName(QStringLiteral("Timer5"));
    Timer5->setInterval(3000);
    Timer5->setSingleShot(true);
    connect(Timer5, &QTimer::timeout, Timer3, qOverload<>(&QTimer::start));
}

void Form1::Load() {
    SetTopMost(this, true);
    TranslucentForm(this, 255);
    // Both charts start from the same 200 zeros.
    MSChart1->SetData(m_model.IncomingChart());
    MSChart2->SetData(m_model.IncomingChart());
    MSChart1->SetFillColour(kIncomingColour);
    MSChart2->SetFillColour(kOutgoingColour);
    m_ipHelper = std::make_unique<CIpHelper>(m_paths);
    // Where the desktop has no tray the meter simply runs without an icon.
    m_trayWanted = QSystemTrayIcon::isSystemTrayAvailable();
    ShowTray(TrayIconChoice::BothLit, TrayTipText(m_ipHelper->BytesReceived(), m_ipHelper->BytesSent()));
    RecordIncoming->SetValue(FormatRecord(m_model.RecordIncoming()));
    RecordOutgoing->SetValue(FormatRecord(m_model.RecordOutgoing()));
    Timer1->start();
    Timer5->start();
}

void Form1::UpdateMeter() {
    const auto interfaces = m_ipHelper->Interfaces();
    const auto now = m_clock();
    if (!m_ipHelper->Supported() && !m_toldNotSupported) {
        // Told once: the meter keeps sampling and picks the counters up again
        // should they become readable.
        m_toldNotSupported = true;
        auto* box = new QMessageBox(QMessageBox::NoIcon, windowTitle(), CIpHelper::NotSupportedMessage(),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("NotSupportedMessage"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }
    m_model.AddSample(ReadingOf(now, *interfaces, m_ipHelper->BytesReceived(), m_ipHelper->BytesSent()));

    if (m_model.ReceivedSinceStart())
        lblRecv->SetValue(QString::number(*m_model.ReceivedSinceStart()));
    if (m_model.SentSinceStart())
        lblSent->SetValue(QString::number(*m_model.SentSinceStart()));
    ShowTray(m_model.TrayImage(), TrayTipText(m_model.TotalReceived(), m_model.TotalSent()));
    if (m_model.IncomingRate())
        Label8->SetValue(FormatRate(*m_model.IncomingRate()));
    if (m_model.OutgoingRate())
        Label6->SetValue(FormatRate(*m_model.OutgoingRate()));
    MSChart1->SetData(m_model.IncomingChart());
    MSChart2->SetData(m_model.OutgoingChart());
}

void Form1::UpdateRecords() {
    m_model.CheckRecords();
    RecordIncoming->SetValue(FormatRecord(m_model.RecordIncoming()));
    RecordOutgoing->SetValue(FormatRecord(m_model.RecordOutgoing()));
}

void Form1::ShowTray(TrayIconChoice::Image image, const QString& tip) {
    const bool changed = image != m_trayImage || nidTray == nullptr;
    m_trayImage = image;
    m_trayTip = tip;
    if (nidTray == nullptr) {
        if (!m_trayWanted)
            return;
        nidTray = new QSystemTrayIcon(this);
        nidTray->setObjectName(QStringLiteral("nidTray"));
        nidTray->setIcon(::TrayIcon(image));
        nidTray->setToolTip(tip);
        nidTray->show();
        return;
    }
    if (changed)
        nidTray->setIcon(::TrayIcon(image));
    if (nidTray->toolTip() != tip)
        nidTray->setToolTip(tip);
}

void Form1::RemoveTray() {
    if (nidTray == nullptr)
        return;
    nidTray->hide();
    delete nidTray;
    nidTray = nullptr;
}

void Form1::closeEvent(QCloseEvent* event) {
    Timer1->stop();
    Timer3->stop();
    Timer5->stop();
    m_trayWanted = false;
    RemoveTray();
    event->accept();
}
