// The meter window's menus, the choice of interfaces, the tray's part in
// closing, and the settings kept between runs. The tray is stood in for: the
// offscreen platform has none, and what is tested is the meter's logic around
// it, not the desktop's tray.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSystemTrayIcon>

#include "core/number_format.h"
#include "counter_fixture.h"
#include "meter_window_fixture.h"
#include "qstring_printer.h"
#include "window/interface_details_window.h"

#include <QTableView>

using namespace std::chrono_literals;

namespace {

// Renders a menu as one string per action so a whole menu is compared in one assertion: a
// separator becomes "-" and a checked action gets "[x] " before its text, so both order and check
// marks are tested.
QStringList Entries(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts.append(action->isSeparator()
                         ? QStringLiteral("-")
                         : (action->isChecked() ? QStringLiteral("[x] ") : QString()) +
                               action->text());
    return texts;
}

// Matches the plain action text, without the "[x] " that Entries adds, so checked entries are
// found by name. On no match it records a non-fatal failure and returns null; where a test must go
// on with the result, it checks it with ASSERT_NE first.
QAction* Entry(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

// Two links whose counters the test moves, and a clock it moves.
struct TwoLinks {
    CounterFixture fixture;
    std::chrono::nanoseconds now = 0ns;
    // Running counters start at 1000 so the first snapshot is not all zero; a test may set eth
    // back to make a counter restart from zero.
    std::uint64_t lo = 1000, eth = 1000;

    // Adds the steps, writes one snapshot, moves the clock 500 ms and lets the meter sample once,
    // so a step of 1000 bytes reads as 2000 bytes per second. With ethPresent false the eth0 row
    // is left out; ethIndex lets it return under another index.
    void Sample(MeterWindow& window, std::uint64_t loStep, std::uint64_t ethStep,
                bool ethPresent = true, int ethIndex = 2) {
        lo += loStep;
        eth += ethStep;
        // lo carries the same count in both counter columns; eth0 holds its second counter at
        // zero, so only its incoming side moves.
        std::vector<FakeInterface> rows = {{"lo", lo, lo, 1, "00:00:00:00:00:00", 6, 772}};
        if (ethPresent)
            rows.push_back({"eth0", eth, 0, ethIndex});
        fixture.Write(rows);
        // The clock moves after the write and before UpdateMeter, so each sample sees the new
        // counters and exactly 500 ms more time.
        now += 500ms;
        window.UpdateMeter();
    }
};

}  // namespace

TEST_F(MeterWindowTest, WindowAndTrayMenusOfferTheChoiceDetailsAndTheSwitches) {
    TwoLinks links;
    // The last argument true gives the window a tray; the trayless window below passes false and
    // gets no icon.
    MeterWindow window(
        links.fixture.Paths(), [&links] { return links.now; }, true);
    links.Sample(window, 0, 0);

    QMenu menu;
    window.FillMenu(&menu, MeterWindow::MenuPlace::Window);
    EXPECT_EQ(Entries(menu),
              (QStringList{"[x] All interfaces", "All but loopback", "lo", "eth0", "-",
                           "Interface details...", "Show totals and transparency", "-",
                           "[x] Always on top", "Keep running in the tray", "-", "Quit"}));

    // Shown first, because the tray menu's first entry offers the opposite of the current
    // visibility.
    window.show();
    QMenu tray;
    window.FillMenu(&tray, MeterWindow::MenuPlace::Tray);
    EXPECT_EQ(Entries(tray),
              (QStringList{"Hide window", "-", "[x] All interfaces", "All but loopback", "lo",
                           "eth0", "-", "Interface details...", "-", "[x] Always on top",
                           "Keep running in the tray", "-", "Quit"}));
    Entry(tray, QStringLiteral("Hide window"))->trigger();
    EXPECT_FALSE(window.isVisible());
    window.FillMenu(&tray, MeterWindow::MenuPlace::Tray);  // refilled as it opens
    EXPECT_EQ(tray.actions().first()->text(), QStringLiteral("Show window"));
    tray.actions().first()->trigger();
    EXPECT_TRUE(window.isVisible());

    // Always on top starts checked, so this turns it off. Changing window flags hides a Qt widget,
    // so the window must be shown again afterwards.
    Entry(tray, QStringLiteral("Always on top"))->trigger();
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());

    // Without a tray there is nothing to keep running in.
    MeterWindow trayless(links.fixture.Paths(), {}, false);
    QMenu plain;
    trayless.FillMenu(&plain, MeterWindow::MenuPlace::Window);
    EXPECT_FALSE(Entries(plain).contains(QStringLiteral("Keep running in the tray")));
    EXPECT_EQ(trayless.TrayIcon(), nullptr);
}

TEST_F(MeterWindowTest, RatesFollowTheChosenInterfacesAndAChangeStartsAfresh) {
    TwoLinks links;
    MeterWindow window(links.fixture.Paths(), [&links] { return links.now; });
    links.Sample(window, 0, 0);
    links.Sample(window, 1000, 3000);  // lo 2 kB/s each way, eth0 6 kB/s in
    // lo moves 1000 and eth0 3000 bytes in 500 ms: 2000 + 6000 = 8000 bytes per second in, shown
    // as 8.
    EXPECT_EQ(Text(window, "Label8"), QStringLiteral("8"));
    window.UpdateRecords();
    EXPECT_EQ(Text(window, "RecordIncoming"), QStringLiteral("8"));

    QMenu menu;
    window.FillMenu(&menu, MeterWindow::MenuPlace::Window);
    Entry(menu, QStringLiteral("All but loopback"))->trigger();
    EXPECT_EQ(window.Interfaces(), InterfaceChoice::ButLoopback());
    // Records, charts and bytes since start begin again; no old rate remains.
    EXPECT_EQ(Text(window, "RecordIncoming"), QStringLiteral("0"));
    EXPECT_EQ(Text(window, "Label8"), QString());
    EXPECT_EQ(Text(window, "lblRecv"), QString());
    EXPECT_EQ(Chart(window, "MSChart1")->Data(), std::vector<double>(200, 0.0));

    links.Sample(window, 1000, 3000);
    // Only eth0 counts now: 3000 bytes in 500 ms gives 6 in, and eth0 sends nothing, so 0 out. A
    // rate appears on the first sample after the change, so the change keeps the last counters as
    // its start; lblRecv's 3000 is only the bytes since then.
    EXPECT_EQ(Text(window, "Label8"), QStringLiteral("6"));
    EXPECT_EQ(Text(window, "Label6"), QStringLiteral("0"));
    EXPECT_EQ(Text(window, "lblRecv"), QStringLiteral("3000"));
    // The tip shows the chosen interfaces' whole counters, eth0's 7000 received and 0 sent, not
    // the bytes since the change.
    EXPECT_EQ(window.TrayTip(), TrayTipText(static_cast<qint64>(links.eth), 0));

    // Filled again because the old actions carry the old check marks; with lo alone, 500 bytes
    // each way in 500 ms gives 1 in and 1 out.
    window.FillMenu(&menu, MeterWindow::MenuPlace::Window);
    Entry(menu, QStringLiteral("lo"))->trigger();
    links.Sample(window, 500, 3000);
    EXPECT_EQ(Text(window, "Label8"), QStringLiteral("1"));
    EXPECT_EQ(Text(window, "Label6"), QStringLiteral("1"));
}

TEST_F(MeterWindowTest, AChosenInterfaceThatDisappearsShowsZeroAndReturnsWithItsLink) {
    TwoLinks links;
    MeterWindow window(links.fixture.Paths(), [&links] { return links.now; });
    window.SetInterfaces(InterfaceChoice::Only(QStringLiteral("eth0")));
    links.Sample(window, 0, 0);
    links.Sample(window, 5000, 1000);
    // Only eth0 is chosen, so lo's 5000 is ignored: eth0's 1000 in 500 ms reads as 2.
    EXPECT_EQ(Text(window, "Label8"), QStringLiteral("2"));

    links.Sample(window, 5000, 0, false);
    EXPECT_EQ(Text(window, "Label8"), QStringLiteral("0"));
    EXPECT_EQ(Text(window, "Label6"), QStringLiteral("0"));
    QMenu menu;
    window.FillMenu(&menu, MeterWindow::MenuPlace::Window);
    // The missing interface stays in the menu, marked not present and still checked, so the choice
    // outlives its absence.
    const QAction* absent = Entry(menu, QStringLiteral("eth0 (not present)"));
    ASSERT_NE(absent, nullptr);
    EXPECT_TRUE(absent->isChecked());

    // Back under a new index, with counters from zero: the first step adds nothing.
    links.eth = 0;
    links.Sample(window, 5000, 0, true, 7);
    // eth0 fell from 2000 to 0; the meter takes this sample as a new start rather than a negative
    // or wrapped difference, and the next 2000 bytes in 500 ms read as 4.
    EXPECT_EQ(Text(window, "Label8"), QStringLiteral("0"));
    links.Sample(window, 5000, 2000, true, 7);
    EXPECT_EQ(Text(window, "Label8"), QStringLiteral("4"));
}

TEST_F(MeterWindowTest, ClosingKeepsTheMeterInTheTrayOnlyWhenTheUserAskedForIt) {
    {
        // Keep-in-tray starts off, so closing stops the sampling timer and makes no icon even
        // though this window has a tray.
        MeterWindow window({}, {}, true);
        window.show();
        window.close();  // the default: closing quits as before
        EXPECT_FALSE(Timer(window, "Timer1")->isActive());
        EXPECT_EQ(window.TrayIcon(), nullptr);
    }
    MeterWindow window({}, {}, true);
    window.show();
    window.SetKeepInTray(true);
    // With keep-in-tray on, the close is refused: the window only hides, the timer keeps sampling
    // and the icon exists.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(Timer(window, "Timer1")->isActive());
    ASSERT_NE(window.TrayIcon(), nullptr);
    window.ToggleShown();  // a click on the icon
    EXPECT_TRUE(window.isVisible());

    window.Quit();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(Timer(window, "Timer1")->isActive());
    EXPECT_EQ(window.TrayIcon(), nullptr);
}

TEST_F(MeterWindowTest, PlaceSizeTransparencyAndChoicesAreKeptForTheNextStart) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint place = screen.topLeft() + QPoint(40, 30);
    {
        // This window sets every kept value and quits inside its own block, so it is gone before
        // the second window reads the settings.
        MeterWindow window({}, {}, true);
        window.show();
        window.move(place);
        window.resize(MeterWindow::FullWidth() + 20, 400);
        window.findChild<QSlider*>(QStringLiteral("Slider1"))->setValue(100);
        window.SetInterfaces(InterfaceChoice::Only(QStringLiteral("eth0")));
        window.SetAlwaysOnTop(false);
        window.SetKeepInTray(true);
        window.Quit();
    }
    MeterWindow window({}, {}, true);
    EXPECT_EQ(window.pos(), place);
    EXPECT_EQ(window.size(), QSize(MeterWindow::FullWidth() + 20, 400));
    EXPECT_EQ(window.findChild<QSlider*>(QStringLiteral("Slider1"))->value(), 100);
    // Opacity is the slider value over 255; the tolerance is half of one slider step, 1/510.
    EXPECT_NEAR(window.windowOpacity(), 100 / 255.0, 1.0 / 510);
    EXPECT_EQ(window.Interfaces(), InterfaceChoice::Only(QStringLiteral("eth0")));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.KeepInTray());
}

TEST_F(MeterWindowTest, APlaceOffEveryScreenOrDamagedValuesFallBackToTheInitialStart) {
    {
        // The block closes so the QSettings object is destroyed and its writes are flushed before
        // the window reads them.
        QSettings store(QStringLiteral("Corvane"), QStringLiteral("bandwidth"));
        store.setValue(QStringLiteral("Position"),
                       QPoint(-30000, 25000));  // a monitor that is gone
        store.setValue(QStringLiteral("Size"), QStringLiteral("huge"));
        store.setValue(QStringLiteral("Opacity"), 0);
        store.setValue(QStringLiteral("Interfaces"), QStringLiteral("interface:../../etc"));
        store.setValue(QStringLiteral("AlwaysOnTop"), QStringLiteral("perhaps"));
    }
    // Each bad value falls back on its own: a place off every screen, a size that is not one,
    // opacity 0, an interface entry that is not a valid choice, and a flag that is not a boolean.
    MeterWindow window;
    EXPECT_NE(window.pos(), QPoint(-30000, 25000));
    EXPECT_EQ(window.size(), MeterWindow::BaseSize());
    EXPECT_EQ(window.findChild<QSlider*>(QStringLiteral("Slider1"))->value(),
              MeterSettings::kOpacityFloor);
    EXPECT_EQ(window.Interfaces(), InterfaceChoice::All());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(window.KeepInTray());
}

TEST_F(MeterWindowTest, DetailsAreReadAtEverySampleOnlyWhileTheirWindowIsOpen) {
    TwoLinks links;
    MeterWindow window(links.fixture.Paths(), [&links] { return links.now; });
    links.Sample(window, 0, 0);
    QMenu menu;
    window.FillMenu(&menu, MeterWindow::MenuPlace::Window);
    Entry(menu, QStringLiteral("Interface details..."))->trigger();
    InterfaceDetailsWindow* details = window.DetailsWindow();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisible());
    ASSERT_EQ(details->Table()->model()->rowCount(), 2);
    EXPECT_TRUE(window.IpHelper().AttributesEverySample());

    links.Sample(window, 0, 4096);
    // Row 1 is eth0 because the table keeps the snapshot's order until a header is clicked; the
    // cell shows eth0's 1000 plus the 4096 step.
    const QModelIndex bytes = details->Table()->model()->index(1, 8);  // eth0, bytes received
    EXPECT_EQ(bytes.data().toString(), QLocale::system().toString(qint64{1000 + 4096}));

    details->close();
    EXPECT_FALSE(window.IpHelper().AttributesEverySample());
    window.close();
}

TEST_F(MeterWindowTest, PutAwayInTheTrayOnlyTheTrayFollowsAndTheWindowCatchesUpWhenShown) {
    TwoLinks links;
    MeterWindow window(
        links.fixture.Paths(), [&links] { return links.now; }, true);
    window.show();
    links.Sample(window, 0, 0);
    links.Sample(window, 1000, 0);
    EXPECT_EQ(Text(window, "Label8"), QStringLiteral("2"));

    window.ToggleShown();
    ASSERT_FALSE(window.isVisible());
    // While hidden, the labels keep their last value but the tray tip follows: lo plus eth
    // received, lo sent, since lo counts both ways and eth0 sends nothing.
    links.Sample(window, 2000, 0);
    EXPECT_EQ(Text(window, "Label8"), QStringLiteral("2"));
    EXPECT_EQ(window.TrayTip(), TrayTipText(static_cast<qint64>(links.lo + links.eth),
                                            static_cast<qint64>(links.lo)));

    window.ToggleShown();
    // On showing, the window catches up from the latest sample: 2000 bytes in 500 ms gives 4, and
    // 1000 + 2000 received since start gives 3000.
    EXPECT_EQ(Text(window, "Label8"), QStringLiteral("4"));
    EXPECT_EQ(Text(window, "lblRecv"), QStringLiteral("3000"));
}
