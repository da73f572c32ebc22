// What the meter keeps between runs and the choice of interfaces it counts:
// the stored forms, damaged values, places off every screen, and readings cut
// down to the chosen interfaces.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "core/interface_choice.h"
#include "core/meter_settings.h"
#include "qstring_printer.h"

TEST(InterfaceChoiceSetting, StoredFormsRoundTripAndAnythingElseMeansAll) {
    // Each stored form turns back into an equal choice, so nothing is lost between runs.
    for (const InterfaceChoice& choice : {InterfaceChoice::All(), InterfaceChoice::ButLoopback(),
                                          InterfaceChoice::Only(QStringLiteral("eth0")),
                                          InterfaceChoice::Only(QStringLiteral("wlp3s0.100"))})
        EXPECT_EQ(InterfaceChoice::FromSetting(choice.ToSetting()), choice)
            << choice.ToSetting().toStdString();
    EXPECT_EQ(InterfaceChoice::ButLoopback().ToSetting(), QStringLiteral("all-but-loopback"));
    EXPECT_EQ(InterfaceChoice::Only(QStringLiteral("eth0")).ToSetting(),
              QStringLiteral("interface:eth0"));
    // Each damaged form falls back to All. By these cases, matching is case-sensitive, and an
    // interface: value is refused when its name is empty, has a slash or a space, or is the
    // sixteen-character name.
    for (const char* damaged : {"", "none", "interface:", "interface:a/b",
                                "interface:sixteen_letters_", "interface:a b", "ALL-BUT-LOOPBACK"})
        EXPECT_EQ(InterfaceChoice::FromSetting(QLatin1String(damaged)), InterfaceChoice::All())
            << damaged;
}

TEST(InterfaceChoiceReading, OnlyChosenInterfacesAreKeptAndTotalled) {
    MeterReading reading;
    reading.time = std::chrono::seconds(3);
    // The fifth field is true only on lo, the one row that ButLoopback drops.
    reading.interfaces = {{QStringLiteral("lo"), 1, 100, 100, true},
                          {QStringLiteral("eth0"), 2, 5000, 700, false},
                          {QStringLiteral("wlan0"), 3, 20, 30, false}};
    // The totals are set by hand to the sums of all three rows. Chosen recomputes them from the
    // kept rows: 5000 + 20 = 5020 received and 700 + 30 = 730 sent.
    reading.totalReceived = 5120;
    reading.totalSent = 830;

    const MeterReading all = Chosen(reading, InterfaceChoice::All());
    EXPECT_EQ(all.interfaces.size(), 3u);
    EXPECT_EQ(all.totalReceived, 5120);

    const MeterReading noLoopback = Chosen(reading, InterfaceChoice::ButLoopback());
    ASSERT_EQ(noLoopback.interfaces.size(), 2u);
    EXPECT_EQ(noLoopback.interfaces[0].name, QStringLiteral("eth0"));
    EXPECT_EQ(noLoopback.totalReceived, 5020);
    EXPECT_EQ(noLoopback.totalSent, 730);
    // Only the rows and totals change; the reading keeps its time.
    EXPECT_EQ(noLoopback.time, reading.time);

    const MeterReading wlan = Chosen(reading, InterfaceChoice::Only(QStringLiteral("wlan0")));
    ASSERT_EQ(wlan.interfaces.size(), 1u);
    EXPECT_EQ(wlan.totalSent, 30);

    // A chosen name that is absent from the reading leaves no rows and zero totals, rather than
    // falling back to All.
    const MeterReading absent = Chosen(reading, InterfaceChoice::Only(QStringLiteral("eth1")));
    EXPECT_TRUE(absent.interfaces.empty());
    EXPECT_EQ(absent.totalReceived, 0);
}

TEST(MeterSettingsStore, SavedValuesComeBackAndDamagedOnesGiveTheInitialStart) {
    // The directory and the file inside it are removed when dir goes out of scope at the end of
    // the test.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bandwidth.conf"));
    {
        // Each block opens its own QSettings on the same file. The store's destruction at the
        // closing brace writes it out before the next block reads.
        QSettings store(file, QSettings::IniFormat);
        const MeterSettings fresh = MeterSettings::Load(store);
        EXPECT_FALSE(fresh.position);
        EXPECT_FALSE(fresh.size);
        EXPECT_EQ(fresh.opacity, 255);
        EXPECT_EQ(fresh.interfaces, InterfaceChoice::All());
        EXPECT_TRUE(fresh.alwaysOnTop);
        EXPECT_FALSE(fresh.keepInTray);

        MeterSettings kept;
        // A negative position is kept as it is, not clamped to zero.
        kept.position = QPoint(-1200, 40);  // a screen left of the primary one
        kept.size = QSize(700, 400);
        kept.opacity = 90;
        kept.interfaces = InterfaceChoice::ButLoopback();
        kept.alwaysOnTop = false;
        kept.keepInTray = true;
        kept.Save(store);
    }
    {
        QSettings store(file, QSettings::IniFormat);
        const MeterSettings loaded = MeterSettings::Load(store);
        EXPECT_EQ(loaded.position, QPoint(-1200, 40));
        EXPECT_EQ(loaded.size, QSize(700, 400));
        EXPECT_EQ(loaded.opacity, 90);
        EXPECT_EQ(loaded.interfaces, InterfaceChoice::ButLoopback());
        EXPECT_FALSE(loaded.alwaysOnTop);
        EXPECT_TRUE(loaded.keepInTray);
    }
    {
        // Values as a hand edit or a damaged file may leave them.
        QFile raw(file);
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The whole file is overwritten, so only these damaged values are left for the next Load.
        raw.write(
            "[General]\nPosition=10,10\nSize=@Size(0 400)\nOpacity=-5\nInterfaces=interface:\n"
            "AlwaysOnTop=maybe\nKeepRunningInTray=2\n");
    }
    {
        QSettings store(file, QSettings::IniFormat);
        const MeterSettings loaded = MeterSettings::Load(store);
        // Each damaged value falls back on its own. The position that is not in QSettings' stored
        // point form and the zero-width size are dropped. An opacity below the floor is raised to
        // kOpacityFloor rather than reset to 255. The unreadable booleans take their initial
        // values.
        EXPECT_FALSE(loaded.position);
        EXPECT_FALSE(loaded.size);
        EXPECT_EQ(loaded.opacity, MeterSettings::kOpacityFloor);
        EXPECT_EQ(loaded.interfaces, InterfaceChoice::All());
        EXPECT_TRUE(loaded.alwaysOnTop);
        EXPECT_FALSE(loaded.keepInTray);
    }
}

TEST(MeterSettingsPlace, AWindowCountsAsOnScreenWhenItsTitleBarCanBeReached) {
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        QRect place;
        bool onScreen;
    };
    // In these cases, being on screen depends on how much of the top edge lies on some screen. At
    // x = -300, 65 pixels of the 365 remain and count. At -340 only 25 remain, and at 3190 only 10
    // remain before the second screen ends at 3200.
    const Case cases[] = {
        {QRect(100, 100, 365, 319), true},
        {QRect(2000, 500, 365, 319), true},   // on the second screen
        {QRect(-300, 100, 365, 319), true},   // partly off the left edge, title bar still in reach
        {QRect(-340, 100, 365, 319), false},  // only 25 pixels left on screen
        {QRect(100, -200, 365, 319), false},  // title bar above the top
        {QRect(3190, 100, 365, 319), false},  // right of both screens but for 10 pixels
        {QRect(-5000, 2000, 365, 319), false},  // a screen that is gone
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOnSomeScreen(c.place, screens), c.onScreen)
            << c.place.x() << "," << c.place.y();
}
