// The meter's arithmetic, fed with counter readings and the times they were
// taken: rates, bytes since start, charts, records and the tray picture.
#include <gtest/gtest.h>

#include "qstring_printer.h"

#include <chrono>

#include "core/meter_model.h"
#include "core/number_format.h"

using namespace std::chrono_literals;

namespace {

// A reading of one interface at a time in milliseconds since load.
MeterReading Reading(std::chrono::milliseconds at, std::vector<InterfaceReading> interfaces) {
    // Totals are the sums of the rows, so a single eth0 row with 5000000 received gives
    // totalReceived 5000000. The rows are moved into the reading only after the loop, because the
    // loop still reads them.
    MeterReading reading;
    reading.time = at;
    for (const InterfaceReading& row : interfaces) {
        reading.totalReceived += row.received;
        reading.totalSent += row.sent;
    }
    reading.interfaces = std::move(interfaces);
    return reading;
}

// Shorthand for a one-row reading named eth0 with 2 in its second field. Sent defaults to 0 for
// checks that only look at the incoming side.
MeterReading Reading(std::chrono::milliseconds at, qint64 received, qint64 sent = 0) {
    return Reading(at, {{QStringLiteral("eth0"), 2, received, sent}});
}

}  // namespace

TEST(MeterModel, WorkedExampleInKilobytesPerSecond) {
    // Totals 5000000, 5012000, 5012500 at 0.5 s, 1.0 s and 1.5 s: 12000 and
    // 500 bytes in half a second are 24 and 1 kB per second.
    MeterModel model;
    model.AddSample(Reading(500ms, 5000000));
    EXPECT_FALSE(model.IncomingRate());  // the first reading has nothing to compare with
    EXPECT_FALSE(model.ReceivedSinceStart());
    // The chart always holds 200 values. Before any rate exists, every one of them is zero rather
    // than the chart being empty.
    EXPECT_EQ(model.IncomingChart(), std::vector<double>(200, 0.0));

    model.AddSample(Reading(1000ms, 5012000));
    EXPECT_EQ(model.IncomingRate(), 24.0);
    // Counted from the first reading, not from zero: 5012000 - 5000000 = 12000.
    EXPECT_EQ(model.ReceivedSinceStart(), 12000);
    EXPECT_EQ(model.IncomingChart()[199], 24.0);

    model.AddSample(Reading(1500ms, 5012500));
    EXPECT_EQ(model.IncomingRate(), 1.0);
    EXPECT_EQ(model.ReceivedSinceStart(), 12500);
    // Each new rate shifts the chart one place left, so the 24 moves from position 199 to 198.
    EXPECT_EQ(model.IncomingChart()[198], 24.0);
    EXPECT_EQ(model.IncomingChart()[199], 1.0);
    // TotalReceived is the raw counter of the latest reading, unlike ReceivedSinceStart, which is
    // measured from the first.
    EXPECT_EQ(model.TotalReceived(), 5012500);
}

TEST(MeterModel, RateIsBytesOverTheMeasuredTimeInWholeBytesPerSecond) {
    struct Case {
        qint64 bytes;
        std::chrono::milliseconds elapsed;
        double rate;
    };
    const Case cases[] = {
        {1234, 500ms, 2.468},
        {1234, 1000ms, 1.234},
        {1000, 617ms, 1.621},       // a late timer: 1620.75 B/s, not 2 kB/s
        {1, 500ms, 0.002},
        {0, 500ms, 0.0},
        {4294967296LL, 500ms, 8589934.592},  // more than 32 bits in one step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        MeterModel model;
        // Both counters start at 10 rather than 0, so only the differences between the two
        // readings can produce the rates.
        model.AddSample(Reading(0ms, 10, 10));
        model.AddSample(Reading(c.elapsed, 10 + c.bytes, 10 + 2 * c.bytes));
        EXPECT_DOUBLE_EQ(*model.IncomingRate(), c.rate);
        // Sent grows by twice the bytes. The expected value rounds to whole bytes per second
        // before dividing by 1000: 2000 bytes in 617 ms is 2000 * 1000 / 617 = 3241.49, which
        // rounds to 3241 and gives 3.241.
        EXPECT_DOUBLE_EQ(*model.OutgoingRate(), std::round(2.0 * c.bytes * 1000 / c.elapsed.count()) / 1000);
    }
}

TEST(MeterModel, CountersPast32BitsKeepCounting) {
    MeterModel model;
    model.AddSample(Reading(0ms, 4294967000LL, 8589934000LL));
    model.AddSample(Reading(500ms, 4294968296LL, 8589935000LL));  // past 2^32 and 2^33
    // 4294968296 - 4294967000 = 1296 bytes in 0.5 s is 2592 B/s, or 2.592. Sent 8589935000 -
    // 8589934000 = 1000 bytes is 2.0.
    EXPECT_DOUBLE_EQ(*model.IncomingRate(), 2.592);
    EXPECT_DOUBLE_EQ(*model.OutgoingRate(), 2.0);
    EXPECT_EQ(model.ReceivedSinceStart(), 1296);
}

TEST(MeterModel, OnlyInterfacesSeenInBothReadingsCountSoNoRateIsNegative) {
    const InterfaceReading lo{QStringLiteral("lo"), 1, 1000, 1000};
    const InterfaceReading lo2{QStringLiteral("lo"), 1, 3000, 2000};
    const InterfaceReading eth{QStringLiteral("eth0"), 2, 900000, 800000};
    const InterfaceReading ethReset{QStringLiteral("eth0"), 2, 500, 400};
    const InterfaceReading ethRecreated{QStringLiteral("eth0"), 7, 950000, 850000};
    struct Case {
        const char* what;
        std::vector<InterfaceReading> before, after;
        double incoming, outgoing;
    };
    // The expected rates come from lo alone: received 3000 - 1000 = 2000 bytes in 0.5 s is 4 kB/s,
    // and sent 1000 bytes is 2. eth0 adds nothing when it is missing from either side, when its
    // counters fall, or when its second field changes from 2 to 7. Swapping the row order changes
    // nothing. An empty reading on either side gives a rate of 0, not an absent rate.
    const Case cases[] = {
        {"steady", {lo, eth}, {lo2, eth}, 4, 2},
        {"interface appears", {lo}, {lo2, eth}, 4, 2},
        {"interface vanishes", {lo, eth}, {lo2}, 4, 2},
        {"counters reset", {lo, eth}, {lo2, ethReset}, 4, 2},
        {"re-created under the same name", {lo, eth}, {lo2, ethRecreated}, 4, 2},
        {"table order changes", {eth, lo}, {lo2, eth}, 4, 2},
        {"counters unreadable", {lo, eth}, {}, 0, 0},
        {"counters readable again", {}, {lo2, eth}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeterModel model;
        model.AddSample(Reading(0ms, c.before));
        model.AddSample(Reading(500ms, c.after));
        EXPECT_DOUBLE_EQ(*model.IncomingRate(), c.incoming);
        EXPECT_DOUBLE_EQ(*model.OutgoingRate(), c.outgoing);
        // Bytes since start follow the same per-row differences: 4 kB/s over 0.5 s is 2000 bytes.
        EXPECT_EQ(model.ReceivedSinceStart(), static_cast<qint64>(c.incoming * 500));
    }
}

TEST(MeterModel, AFallingTotalNeitherShowsNorChartsNorRecordsANegativeRate) {
    MeterModel model;
    model.AddSample(Reading(0ms, 50000));
    model.AddSample(Reading(500ms, 60000));
    model.CheckRecords();
    // The drop from 60000 to 100 counts as 0, not as a negative rate. Bytes since start stay at
    // the 10000 of the previous step, and the record stays at its 20 kB/s.
    model.AddSample(Reading(1000ms, 100));
    model.CheckRecords();
    EXPECT_EQ(model.IncomingRate(), 0.0);
    EXPECT_EQ(model.ReceivedSinceStart(), 10000);
    EXPECT_EQ(model.IncomingChart()[199], 0.0);
    EXPECT_EQ(model.RecordIncoming(), 20.0f);
}

TEST(MeterModel, AReadingNotLaterThanThePreviousWaitsForTheNext) {
    MeterModel model;
    model.AddSample(Reading(500ms, 1000));
    model.AddSample(Reading(1000ms, 2000));
    model.AddSample(Reading(1000ms, 2500));  // same instant: no time to divide by
    EXPECT_EQ(model.IncomingRate(), 2.0);
    // The skipped reading adds no chart point: position 198 still holds its initial 0, and 199
    // holds the 2.0 from the 1000 ms reading.
    EXPECT_EQ(model.IncomingChart()[198], 0.0);
    EXPECT_EQ(model.TotalReceived(), 2500);
    model.AddSample(Reading(1500ms, 3000));  // its bytes are counted here
    // The rate is measured against the 1000 ms reading with 2000 bytes, not the skipped 2500 one:
    // 1000 bytes over 0.5 s is 2 kB/s. Bytes since start are 3000 - 1000.
    EXPECT_EQ(model.IncomingRate(), 2.0);
    EXPECT_EQ(model.ReceivedSinceStart(), 2000);
    EXPECT_EQ(model.IncomingChart()[198], 2.0);
    EXPECT_EQ(model.IncomingChart()[199], 2.0);
}

TEST(MeterModel, ChartHoldsExactlyTheLastTwoHundredRatesNewestAtTheRight) {
    // Sample k (from 2 on) moves k * 500 bytes in half a second: a rate of k kB/s,
    // so every chart position names the sample it came from.
    for (int samples : {1, 2, 199, 200, 201, 250, 400}) {
        SCOPED_TRACE(samples);
        MeterModel model;
        qint64 received = 0;
        for (int k = 1; k <= samples; ++k) {
            // The first sample has no rate, so n samples leave n - 1 rates, with sample k at
            // position 199 - (samples - k).
            if (k > 1)
                received += k * 500;
            model.AddSample(Reading(k * 500ms, received, received / 2));
        }
        std::vector<double> expected(200, 0.0);
        // Fills from the right. With 250 samples, sample 250 lands at 199 and sample 51 at 0, and
        // older rates have fallen off. With 1 sample nothing is filled.
        for (int k = samples, position = 199; k >= 2 && position >= 0; --k, --position)
            expected[static_cast<std::size_t>(position)] = k;
        EXPECT_EQ(model.IncomingChart(), expected);
        // Sent is half of received, and received is always a multiple of 500, so every outgoing
        // rate is exactly half.
        for (double& value : expected)
            value /= 2;
        EXPECT_EQ(model.OutgoingChart(), expected);
    }
}

TEST(MeterModel, RecordsRiseToTheRateOnDisplayOnlyWhenChecked) {
    MeterModel model;
    model.CheckRecords();  // nothing on display yet
    EXPECT_EQ(model.RecordIncoming(), 0.0f);
    // A single reading gives no rate, so the check still has nothing to raise the record to.
    model.AddSample(Reading(0ms, 0));
    model.CheckRecords();
    EXPECT_EQ(model.RecordIncoming(), 0.0f);

    // 6172839 bytes in half a second: 12345.678 kB/s, recorded with 7 digits.
    model.AddSample(Reading(500ms, 6172839, 1000));
    // Adding a sample alone leaves the record untouched; only CheckRecords compares it with the
    // rate on display.
    EXPECT_EQ(model.RecordIncoming(), 0.0f);
    model.CheckRecords();
    EXPECT_EQ(FormatRecord(model.RecordIncoming(), QLocale::c()), QStringLiteral("12345.68"));
    // 1000 bytes sent in 0.5 s is 2 kB/s.
    EXPECT_EQ(model.RecordOutgoing(), 2.0f);

    model.AddSample(Reading(1000ms, 6172839 + 500, 1000));
    model.CheckRecords();  // a lower rate leaves the record
    EXPECT_EQ(FormatRecord(model.RecordIncoming(), QLocale::c()), QStringLiteral("12345.68"));
    // This step moves 9000000 bytes in 0.5 s, which is 18000 kB/s. The next reading, with no
    // growth, replaces it with 0 before CheckRecords sees it.
    model.AddSample(Reading(1500ms, 6172839 + 500 + 9000000, 1000));
    model.AddSample(Reading(2000ms, 6172839 + 500 + 9000000, 1000));
    model.CheckRecords();  // the 18000 kB/s was on display only between two checks
    EXPECT_EQ(FormatRecord(model.RecordIncoming(), QLocale::c()), QStringLiteral("12345.68"));
}

TEST(TrayIconChoiceTable, TheScreenOfEachTotalThatGrewLightsUp) {
    struct Step {
        qint64 received, sent;
        TrayIconChoice::Image image;
    };
    // Each step is compared with the totals passed to the previous Choose call, starting from 0
    // and 0. That is why the first step lights both screens.
    const Step steps[] = {
        {100, 100, TrayIconChoice::BothLit},      // first sample: both above the initial 0
        {100, 100, TrayIconChoice::BothDark},
        {150, 100, TrayIconChoice::ReceivedLit},
        {150, 130, TrayIconChoice::SentLit},
        {160, 140, TrayIconChoice::BothLit},
        {10, 140, TrayIconChoice::BothDark},      // a fall is not growth
        {11, 139, TrayIconChoice::ReceivedLit},
        {0, 0, TrayIconChoice::BothDark},
    };
    TrayIconChoice choice;
    for (const Step& step : steps)
        EXPECT_EQ(choice.Choose(step.received, step.sent), step.image) << step.received << " " << step.sent;
}

TEST(MeterModel, TrayPictureFollowsTheTotalsFromBothLitAtLoad) {
    MeterModel model;
    // Before any sample, the picture is the same BothLit as the first step of the table above.
    EXPECT_EQ(model.TrayImage(), TrayIconChoice::BothLit);
    model.AddSample(Reading(500ms, 100, 100));
    EXPECT_EQ(model.TrayImage(), TrayIconChoice::BothLit);
    model.AddSample(Reading(1000ms, 100, 100));
    EXPECT_EQ(model.TrayImage(), TrayIconChoice::BothDark);
    model.AddSample(Reading(1500ms, 100, 150));
    EXPECT_EQ(model.TrayImage(), TrayIconChoice::SentLit);
}
