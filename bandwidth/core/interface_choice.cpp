/*
 * Decides which interface rows the meter counts, turns that choice into its settings string and
 * back, and builds a reading cut down to the counted rows with totals summed afresh.
 */
#include "interface_choice.h"

#include <limits>

namespace {

const QString kAll = QStringLiteral("all");
const QString kButLoopback = QStringLiteral("all-but-loopback");
const QString kInterfacePrefix = QStringLiteral("interface:");

void AddTo(qint64& total, qint64 counter) {
    // Saturates at the largest qint64 instead of overflowing while summing the chosen rows.
    total = total > std::numeric_limits<qint64>::max() - counter
                ? std::numeric_limits<qint64>::max()
                : total + counter;
}

}  // namespace

bool InterfaceChoice::Counts(const InterfaceReading& row) const {
    switch (m_kind) {
        case AllInterfaces:
            return true;
        case AllButLoopback:
            return !row.loopback;
        case OneInterface:
            return row.name == m_name;
    }
    // Reached only for a value outside the enum; counting every row then matches the default
    // choice.
    return true;
}

QString InterfaceChoice::ToSetting() const {
    switch (m_kind) {
        case AllInterfaces:
            break;
        case AllButLoopback:
            return kButLoopback;
        case OneInterface:
            return kInterfacePrefix + m_name;
    }
    // AllInterfaces breaks out of the switch to here, so it and any stray value both save as
    // "all".
    return kAll;
}

InterfaceChoice InterfaceChoice::FromSetting(const QString& text) {
    if (text == kButLoopback)
        return ButLoopback();
    // Kernel interface names are 1 to 15 bytes without '/' or blanks; a name
    // outside that could never match and would leave the meter at zero.
    if (text.startsWith(kInterfacePrefix)) {
        const QString name = text.mid(kInterfacePrefix.size());
        // "interface:eth0" gives "eth0"; "interface:" alone, a 16-character name or one holding
        // ':' falls through to All.
        if (!name.isEmpty() && name.size() <= 15 && !name.contains(QLatin1Char('/')) &&
            !name.contains(QLatin1Char(' ')) && !name.contains(QLatin1Char(':')))
            return Only(name);
    }
    return All();
}

MeterReading Chosen(const MeterReading& reading, const InterfaceChoice& choice) {
    // Every row counts here, so the reading is returned as is with its own totals rather than
    // summed again.
    if (choice.kind() == InterfaceChoice::AllInterfaces)
        return reading;
    // Starts with no rows and zero totals; only the time is copied.
    MeterReading chosen;
    chosen.time = reading.time;
    for (const InterfaceReading& row : reading.interfaces) {
        if (!choice.Counts(row))
            continue;
        chosen.interfaces.push_back(row);
        AddTo(chosen.totalReceived, row.received);
        AddTo(chosen.totalSent, row.sent);
    }
    return chosen;
}
