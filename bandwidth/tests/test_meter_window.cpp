// The meter window on the offscreen platform: what the load leaves on
// screen, the slider's opacity, samples fed from counter files with a clock
// the test moves, and the one-time message when no counters can be read.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QTimer>

#include "core/number_format.h"
#include "counter_fixture.h"
#include "meter_window_fixture.h"
#include "qstring_printer.h"
#include "window/line_control.h"
#include "window/meter_chart.h"
#include "window/meter_window.h"
#include "window/value_label.h"

#include <QImage>

using namespace std::chrono_literals;

TEST_F(MeterWindowTest, LoadLeavesAnOpaqueTopmostWindowWithEmptyReadingsAndZeroRecords) {
    MeterWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Corvane - Bandwidth Meter"));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    EXPECT_EQ(window.size(), QSize(365, 319));  // 5475 x 4785 twips

    for (const char* chart : {"MSChart1", "MSChart2"}) {
        ASSERT_NE(Chart(window, chart), nullptr) << chart;
        // Both charts start with the 200 zeros of an empty model.
        EXPECT_EQ(Chart(window, chart)->Data(), std::vector<double>(200, 0.0)) << chart;
    }
    EXPECT_EQ(Chart(window, "MSChart1")->FillColour(), QColor(255, 0, 0));
    EXPECT_EQ(Chart(window, "MSChart2")->FillColour(), QColor(30, 144, 255));

    EXPECT_EQ(Text(window, "RecordIncoming"), QStringLiteral("0"));
    EXPECT_EQ(Text(window, "RecordOutgoing"), QStringLiteral("0"));
    // The rates and bytes since start stay blank until a second sample gives them a value, while
    // the records show 0 from the start.
    for (const char* empty : {"Label8", "Label6", "lblRecv", "lblSent"})
        EXPECT_EQ(Text(window, empty), QString()) << empty;
    // The tip has its labels but no numbers before the first reading; note the space after the
    // line break.
    EXPECT_EQ(window.TrayTip(), QStringLiteral("Bytes received: \n Bytes sent: "));
    EXPECT_EQ(window.TrayImage(), TrayIconChoice::BothLit);

    // Sampling runs from load; the records wait for the one-shot start timer.
    struct TimerCase {
        const char* name;
        int interval;
        bool active;
    };
    for (const TimerCase& t : {TimerCase{"Timer1", 500, true}, TimerCase{"Timer3", 700, false},
                               TimerCase{"Timer5", 3000, true}}) {
        ASSERT_NE(Timer(window, t.name), nullptr) << t.name;
        EXPECT_EQ(Timer(window, t.name)->interval(), t.interval) << t.name;
        EXPECT_EQ(Timer(window, t.name)->isActive(), t.active) << t.name;
    }
    EXPECT_TRUE(Timer(window, "Timer5")->isSingleShot());
}

TEST_F(MeterWindowTest, CaptionsPlacesAndAlignmentsFollowTheTwipLayout) {
    struct Case {
        const char* name;
        const char* caption;  // nullptr: filled by the meter
        int left, top, width;
        Qt::Alignment horizontal;
    };
    const Case cases[] = {
        {"Label7", "Incoming:", 360, 240, 735, Qt::AlignLeft},
        {"Label8", nullptr, 1080, 240, 615, Qt::AlignRight},
        {"Label9", "kBps", 1800, 240, 375, Qt::AlignLeft},
        {"Label16", "Record Incoming:", 2880, 240, 1335, Qt::AlignLeft},
        {"RecordIncoming", nullptr, 4200, 240, 615, Qt::AlignRight},
        {"Label11", "kBps", 4920, 240, 375, Qt::AlignLeft},
        {"Label5", "Outgoing:", 360, 2520, 735, Qt::AlignLeft},
        {"Label6", nullptr, 1080, 2520, 615, Qt::AlignRight},
        {"Label10", "kBps", 1800, 2520, 375, Qt::AlignLeft},
        {"Label17", "Record Outgoing:", 2880, 2520, 1335, Qt::AlignLeft},
        {"RecordOutgoing", nullptr, 4200, 2520, 615, Qt::AlignRight},
        {"Label12", "kBps", 4920, 2520, 375, Qt::AlignLeft},
        {"lblType", "Transparency Control:", 6720, 2760, 1815, Qt::AlignHCenter},
        {"Label1", "Sent", 6480, 3000, 975, Qt::AlignRight},
        {"lblSent", nullptr, 7680, 2985, 1335, Qt::AlignHCenter},
        {"Label3", "Bytes", 9120, 2985, 495, Qt::AlignLeft},
        {"Label2", "Received", 6480, 3240, 975, Qt::AlignRight},
        {"lblRecv", nullptr, 7680, 3225, 1335, Qt::AlignHCenter},
        {"Label4", "Bytes", 9120, 3225, 495, Qt::AlignLeft},
    };
    MeterWindow window;
    // Converts twips to pixels at 15 twips per pixel, rounded to the nearest: 615 twips gives 622
    // / 15 = 41, and 5475 gives 365.
    const auto px = [](int twips) { return (twips + 7) / 15; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* label = window.findChild<QLabel*>(QLatin1String(c.name));
        ASSERT_NE(label, nullptr);
        // A null caption is text that the meter fills in, so only its place and alignment are
        // checked.
        if (c.caption) {
            EXPECT_EQ(label->text(), QString::fromUtf8(c.caption));
        }
        // Every label is 255 twips high, which is 17 pixels.
        EXPECT_EQ(label->geometry(), QRect(px(c.left), px(c.top), px(c.width), px(255)));
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, c.horizontal);
        // The right-hand group lies beyond the base width and has its own type.
        if (c.left >= 6480) {
            EXPECT_GE(label->x(), window.width());
            EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 8.25);
        }
    }
    EXPECT_EQ(Chart(window, "MSChart1")->geometry(), QRect(px(240), px(480), px(5055), px(1695)));
    EXPECT_EQ(Chart(window, "MSChart2")->geometry(), QRect(px(240), px(2760), px(5055), px(1815)));
    const auto* line10 = window.findChild<LineControl*>(QStringLiteral("Line10"));
    ASSERT_NE(line10, nullptr);
    // It closes the right-hand group's box at the top.
    EXPECT_EQ(line10->From(), QPoint(px(6720), px(2760)));
    EXPECT_EQ(line10->To(), QPoint(px(9600), px(2760)));
    // Ten line controls in all, Line10 among them.
    EXPECT_EQ(window.findChildren<LineControl*>().size(), 10);
}

TEST_F(MeterWindowTest, SliderSetsTheOpacityAtOnceAndNeverBelowAVisibleFloor) {
    MeterWindow window;
    window.show();
    auto* slider = window.findChild<QSlider*>(QStringLiteral("Slider1"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), MeterSettings::kOpacityFloor);
    // The floor keeps the window at least 15% opaque.
    EXPECT_GE(slider->minimum() / 255.0, 0.15);
    EXPECT_EQ(slider->maximum(), 255);
    EXPECT_EQ(slider->value(), 255);
    EXPECT_TRUE(slider->toolTip().contains(QStringLiteral("compositing")));
    // The slider's left end is the floor, so the window can never vanish.
    for (auto [value, shown] : {std::pair{0, MeterSettings::kOpacityFloor},
                                {128, 128},
                                {1, MeterSettings::kOpacityFloor},
                                {255, 255}}) {
        slider->setValue(value);
        // The tolerance is half of one slider step of 1/255.
        EXPECT_NEAR(window.windowOpacity(), shown / 255.0, 1.0 / 510) << value;
        // Moving the slider must neither hide the window nor clear its stays-on-top flag.
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
}

TEST_F(MeterWindowTest, SamplesFillRatesBytesSinceStartChartsTipAndRecords) {
    CounterFixture fixture;
    std::chrono::nanoseconds now = 0ns;
    // The clock lambda returns now by reference, so each assignment to now sets the time of the
    // next sample.
    MeterWindow window(fixture.Paths(), [&now] { return now; });
    const auto sample = [&](std::chrono::nanoseconds at, qint64 received, qint64 sent) {
        // The counters are written before the clock moves and UpdateMeter runs, so each update
        // reads the new file at the new time.
        fixture.Write(
            {{"eth0", static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(sent), 2}});
        now = at;
        window.UpdateMeter();
    };

    sample(500ms, 5000000, 3000);
    EXPECT_EQ(Text(window, "Label8"), QString());
    EXPECT_EQ(Text(window, "lblRecv"), QString());
    EXPECT_EQ(window.TrayImage(), TrayIconChoice::BothLit);
    // The tip shows the raw counter totals in the system locale's number format, not the bytes
    // since start.
    EXPECT_EQ(window.TrayTip(),
              QLatin1String("Bytes received: ") + QLocale::system().toString(5000000) +
                  QLatin1String("\n Bytes sent: ") + QLocale::system().toString(3000));

    sample(1000ms, 5012000, 3000);
    EXPECT_EQ(Text(window, "Label8"), QStringLiteral("24"));
    // Sent did not grow, so the outgoing rate shows 0 rather than staying blank.
    EXPECT_EQ(Text(window, "Label6"), QStringLiteral("0"));
    EXPECT_EQ(Text(window, "lblRecv"), QStringLiteral("12000"));
    EXPECT_EQ(Text(window, "lblSent"), QStringLiteral("0"));
    EXPECT_EQ(window.TrayImage(), TrayIconChoice::ReceivedLit);

    // Calls the record update directly instead of waiting for its timer.
    window.UpdateRecords();
    EXPECT_EQ(Text(window, "RecordIncoming"), QStringLiteral("24"));

    sample(1500ms, 5012500, 3617);
    EXPECT_EQ(Text(window, "Label8"), QStringLiteral("1"));
    // 3617 - 3000 = 617 bytes in 0.5 s is 1.234 kB/s, formatted with the system locale's decimal
    // separator.
    EXPECT_EQ(Text(window, "Label6"), QLocale::system().toString(1.234));
    EXPECT_EQ(Text(window, "lblRecv"), QStringLiteral("12500"));
    EXPECT_EQ(window.TrayImage(), TrayIconChoice::BothLit);
    const std::vector<double> incoming = Chart(window, "MSChart1")->Data();
    ASSERT_EQ(incoming.size(), 200u);
    EXPECT_EQ(incoming[198], 24.0);
    EXPECT_EQ(incoming[199], 1.0);
    EXPECT_EQ(Chart(window, "MSChart2")->Data()[199], 1.234);
    window.UpdateRecords();
    // The record keeps its 24, because the new rate of 1 is lower.
    EXPECT_EQ(Text(window, "RecordIncoming"), QStringLiteral("24"));
    EXPECT_EQ(Text(window, "RecordOutgoing"), QLocale::system().toString(1.234));
}

TEST_F(MeterWindowTest, ABusyLinksRateShowsAllItsDigitsInItsOwnPlace) {
    CounterFixture fixture;
    std::chrono::nanoseconds now = 0ns;
    MeterWindow window(fixture.Paths(), [&now] { return now; });
    auto* label = window.findChild<QLabel*>(QStringLiteral("Label8"));
    const QFont normal = label->font();
    // 10058718 bytes in half a second, then a quiet step.
    const qint64 received[] = {1000, 1000 + 10058718, 1000 + 10058718 + 500};
    // 10058718 bytes in 0.5 s is 20117.436 kB/s. The first sample shows no rate.
    const QString shown[] = {QString(), FormatRate(20117.436), FormatRate(1)};
    for (int i = 0; i < 3; ++i) {
        fixture.Write({{"eth0", static_cast<std::uint64_t>(received[i]), 0, 2}});
        now = std::chrono::milliseconds(500 * (i + 1));
        window.UpdateMeter();
        EXPECT_EQ(label->text(), shown[i]);
        // The text fits inside the label while the label keeps its 41-pixel width, so a long rate
        // is shown in smaller type rather than clipped or widened.
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()),
                  label->contentsRect().width());
        EXPECT_EQ(label->geometry().width(), (615 + 7) / 15);
    }
    EXPECT_EQ(label->font().pointSizeF(),
              normal.pointSizeF());  // a short number gets the normal type back
}

TEST_F(MeterWindowTest, UnreadableCountersAreReportedOnceAndTheMeterKeepsRunning) {
    CounterFixture fixture;  // nothing written: no counter file
    MeterWindow window(fixture.Paths());
    window.show();
    // Four failed reads in a row.
    for (int i = 0; i < 4; ++i)
        window.UpdateMeter();
    const auto boxes = window.findChildren<QMessageBox*>();
    // Only one message appears, however many reads fail.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text(), QStringLiteral("IP Helper is not supported by this system."));
    EXPECT_EQ(boxes[0]->standardButtons(), QMessageBox::Ok);
    // The sampling timer keeps running after the failure.
    EXPECT_TRUE(Timer(window, "Timer1")->isActive());

    fixture.Write({{"lo", 1000, 1000, 1}});  // counters come back
    // Two updates are needed after recovery: the first only sets the reference reading, and the
    // second gives a rate. lo's counters did not change, so the bytes since start are 0.
    window.UpdateMeter();
    window.UpdateMeter();
    EXPECT_EQ(Text(window, "lblRecv"), QStringLiteral("0"));
    EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);
}

TEST_F(MeterWindowTest, RealCountersGiveARateFromTheSecondSample) {
    MeterWindow window;
    window.UpdateMeter();
    EXPECT_EQ(Text(window, "Label8"), QString());
    window.UpdateMeter();
    bool number = false;
    // These are the system's own counters, so only the form of the output is checked, not its
    // values.
    EXPECT_GE(QLocale::system().toDouble(Text(window, "Label8"), &number), 0.0);
    EXPECT_TRUE(number) << Text(window, "Label8").toStdString();
    EXPECT_GE(Text(window, "lblRecv").toLongLong(&number), 0);
    EXPECT_TRUE(number);
    EXPECT_TRUE(window.TrayTip().startsWith(QStringLiteral("Bytes received: ")));
}

TEST_F(MeterWindowTest, ClosingStopsTheMeterAndLeavesNoTrayIcon) {
    MeterWindow window;
    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());
    // Closing stops the sampling timer and Timer5.
    EXPECT_FALSE(Timer(window, "Timer1")->isActive());
    EXPECT_FALSE(Timer(window, "Timer5")->isActive());
    EXPECT_EQ(window.TrayIcon(), nullptr);
}

TEST(MeterChartScale, TopIsOneTwoOrFiveTimesAPowerOfTenAtOrAboveTheHighestRate) {
    // The top is the smallest 1, 2 or 5 times a power of ten that is at or above the highest rate:
    // 0.003 gives 0.005, 7 gives 10, and 12093.5 gives 20000. Zero and negative rates give 1.
    const std::pair<double, double> cases[] = {
        {0, 1},   {-3, 1}, {0.003, 0.005}, {0.3, 0.5},       {1, 1},
        {1.2, 2}, {3, 5},  {7, 10},        {12093.5, 20000}, {20000, 20000},
    };
    for (const auto& [highest, top] : cases)
        EXPECT_DOUBLE_EQ(MeterChart::ScaleTop(highest), top) << highest;
}

TEST_F(MeterWindowTest, ALargerWindowGrowsTheChartsAndKeepsTheGroupAtTheRight) {
    MeterWindow window;
    // The window cannot be made smaller than its base size.
    EXPECT_EQ(window.minimumSize(), MeterWindow::BaseSize());
    MeterChart* incoming = Chart(window, "MSChart1");
    MeterChart* outgoing = Chart(window, "MSChart2");
    auto* slider = window.findChild<QSlider*>(QStringLiteral("Slider1"));
    auto* sent = window.findChild<QLabel*>(QStringLiteral("lblSent"));
    auto* outgoingCaption = window.findChild<QLabel*>(QStringLiteral("Label5"));
    const QRect baseIncoming = incoming->geometry();
    const QRect baseOutgoing = outgoing->geometry();
    const QRect baseSlider = slider->geometry();
    window.show();

    // Up to the full width the group only comes into view; the charts stay.
    window.resize(MeterWindow::FullWidth(), window.height());
    EXPECT_EQ(incoming->geometry(), baseIncoming);
    EXPECT_EQ(slider->geometry(), baseSlider);
    EXPECT_LE(sent->geometry().right(), window.width());

    // Beyond it the charts take the extra room and the group keeps its
    // distance from the right edge; extra height goes to both charts.
    const int dx = 200;
    const int dy = 150;
    window.resize(MeterWindow::FullWidth() + dx, MeterWindow::BaseSize().height() + dy);
    EXPECT_EQ(incoming->width(), baseIncoming.width() + dx);
    EXPECT_EQ(outgoing->width(), baseOutgoing.width() + dx);
    EXPECT_EQ(incoming->height() + outgoing->height(),
              baseIncoming.height() + baseOutgoing.height() + dy);
    EXPECT_GT(incoming->height(), baseIncoming.height());
    EXPECT_GT(outgoing->height(), baseOutgoing.height());
    // The gap between the two charts stays as it was at base size. The Outgoing caption keeps its
    // base place relative to the first chart's bottom, with its top at 2520 twips, or 168 pixels,
    // at base.
    EXPECT_EQ(outgoing->y() - incoming->geometry().bottom(),
              baseOutgoing.y() - baseIncoming.bottom());
    EXPECT_EQ(outgoingCaption->y() - incoming->geometry().bottom(),
              (2520 + 7) / 15 - baseIncoming.bottom());
    // The slider moves right by dx and down by as much as the outgoing chart moved.
    EXPECT_EQ(slider->geometry(), baseSlider.translated(dx, outgoing->y() - baseOutgoing.y()));
    EXPECT_LE(outgoing->geometry().bottom(), window.height());

    // Every line of the group's box moves with it: the slider's knob stays
    // inside its cell, right of Line4 and above Line5.
    const auto* line4 = window.findChild<LineControl*>(QStringLiteral("Line4"));
    const auto* line5 = window.findChild<LineControl*>(QStringLiteral("Line5"));
    EXPECT_GT(slider->geometry().left(), line4->From().x());
    EXPECT_LT(slider->geometry().bottom(), line5->From().y());
    EXPECT_LT(slider->geometry().right(),
              window.findChild<LineControl*>(QStringLiteral("Line6"))->From().x());
}

TEST_F(MeterWindowTest, TheMenuEntryWidensTheWindowToShowTotalsAndTransparency) {
    MeterWindow window;
    window.show();
    EXPECT_FALSE(window.TotalsAndTransparencyShown());
    window.ShowTotalsAndTransparency(true);
    EXPECT_TRUE(window.TotalsAndTransparencyShown());
    // Turning the entry on sets the width to FullWidth. Turning it off returns to the base width,
    // so no group shows past the edge.
    EXPECT_EQ(window.width(), MeterWindow::FullWidth());
    const auto* slider = window.findChild<QSlider*>(QStringLiteral("Slider1"));
    EXPECT_LE(slider->geometry().right(), window.width());
    window.ShowTotalsAndTransparency(false);
    EXPECT_EQ(window.width(), MeterWindow::BaseSize().width());
}

TEST_F(MeterWindowTest, AShrunkRateKeepsAGapToItsCaptionAndTheCaptionsBaseline) {
    CounterFixture fixture;
    std::chrono::nanoseconds now = 0ns;
    MeterWindow window(fixture.Paths(), [&now] { return now; });
    auto* rate = window.findChild<ValueLabel*>(QStringLiteral("Label8"));
    const auto* caption = window.findChild<QLabel*>(QStringLiteral("Label7"));
    const auto* unit = window.findChild<QLabel*>(QStringLiteral("Label9"));
    const auto* recordCaption = window.findChild<QLabel*>(QStringLiteral("Label16"));
    const QFontMetrics captionType(caption->font());
    // The caption's text ends at its x plus the advance of its text in its own type.
    const int captionEnd = caption->x() + captionType.horizontalAdvance(caption->text());
    // The baseline assumes text centred vertically in the contents rect: its top, plus half the
    // height left over, plus the type's ascent.
    const int captionBaseline = caption->y() + caption->contentsRect().top() +
                                (caption->contentsRect().height() - captionType.height()) / 2 +
                                captionType.ascent();
    // A short rate in the normal type, then one that needs the smallest.
    const qint64 received[] = {0, 500, 500 + 4'000'000'123};
    for (int i = 0; i < 3; ++i) {
        fixture.Write({{"eth0", static_cast<std::uint64_t>(received[i]), 0, 2}});
        now = std::chrono::milliseconds(500 * (i + 1));
        window.UpdateMeter();
        if (i == 0)
            continue;
        SCOPED_TRACE(rate->text().toStdString());
        // After the type shrinks, the visible text still starts at least kGap pixels after the
        // caption's text ends.
        EXPECT_GE(rate->x() + rate->TextExtent().left() - captionEnd, ValueLabel::kGap);
        // The rate's baseline stays level with the caption's, whatever size the rate's type is.
        EXPECT_EQ(rate->y() + rate->Baseline(), captionBaseline);
        // The unit follows a rate that needs more room, and stays clear of the record's caption.
        EXPECT_GE(unit->x(), rate->x() + rate->TextExtent().right());
        EXPECT_LT(unit->x() + QFontMetrics(unit->font()).horizontalAdvance(unit->text()),
                  recordCaption->x());
    }
    // After the largest rate, the rate's type is smaller than the caption's.
    EXPECT_LT(rate->font().pointSizeF(), caption->font().pointSizeF());
}

TEST_F(MeterWindowTest, ChartsTakeTheirBackgroundGridAndTextFromThePalette) {
    MeterWindow window;
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    // The palette is set after the window is built, so the charts have to take colours from the
    // current palette rather than one fixed at construction.
    window.setPalette(dark);
    for (const char* name : {"MSChart1", "MSChart2"}) {
        SCOPED_TRACE(name);
        MeterChart* chart = Chart(window, name);
        EXPECT_EQ(chart->BackgroundColour(), QColor(20, 20, 20));
        EXPECT_EQ(chart->TextColour(), QColor(230, 230, 230));
        // The grid is lighter than the dark base but still below mid lightness, so it shows
        // without glaring.
        EXPECT_LT(chart->GridColour().lightness(), 128);
        EXPECT_GT(chart->GridColour().lightness(), QColor(20, 20, 20).lightness());
        // What is drawn: the dark background in the corner, not a white block.
        const QImage picture = chart->grab().toImage();
        // The top-right pixel is read from a grab of the chart as drawn.
        EXPECT_EQ(QColor(picture.pixel(picture.width() - 1, 0)), QColor(20, 20, 20));
    }
    // The series keep their own colours.
    EXPECT_EQ(Chart(window, "MSChart1")->FillColour(), QColor(255, 0, 0));
    EXPECT_EQ(Chart(window, "MSChart2")->FillColour(), QColor(30, 144, 255));
}
