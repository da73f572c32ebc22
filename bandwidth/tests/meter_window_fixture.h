#pragma once
// What the meter window suites share: every test starts from no saved
// settings (the suites' settings folder is a temporary one, see
// support/test_main.cpp) and leaves none behind for the next, and finds the
// window's controls by the names they carry.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSettings>
#include <QTimer>

#include "window/meter_chart.h"
#include "window/meter_window.h"

class MeterWindowTest : public testing::Test {
protected:
    static void ClearSettings() {
        QSettings store(QStringLiteral("Corvane"), QStringLiteral("bandwidth"));
        store.clear();
        store.sync();
    }
    void SetUp() override { ClearSettings(); }
    void TearDown() override { ClearSettings(); }

    static QString Text(const MeterWindow& window, const char* name) {
        const auto* label = window.findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    static MeterChart* Chart(const MeterWindow& window, const char* name) {
        return window.findChild<MeterChart*>(QLatin1String(name));
    }
    static QTimer* Timer(const MeterWindow& window, const char* name) {
        return window.findChild<QTimer*>(QLatin1String(name));
    }
};
