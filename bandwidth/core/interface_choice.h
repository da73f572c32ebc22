#pragma once
// Which interfaces the meter counts: every one (loopback included), every one
// but loopback, or a single interface by name. A chosen interface that is
// absent from a reading simply contributes nothing, so its rates fall to zero
// and return with it.
#include <QString>

#include "meter_reading.h"

class InterfaceChoice {
public:
    enum Kind { AllInterfaces, AllButLoopback, OneInterface };

    InterfaceChoice() = default;
    static InterfaceChoice All() { return {}; }
    static InterfaceChoice ButLoopback() { return InterfaceChoice(AllButLoopback, {}); }
    static InterfaceChoice Only(const QString& name) { return InterfaceChoice(OneInterface, name); }

    Kind kind() const { return m_kind; }
    // The interface's name for OneInterface; empty otherwise.
    QString name() const { return m_name; }
    bool Counts(const InterfaceReading& row) const;

    // The form kept in the settings: "all", "all-but-loopback" or
    // "interface:NAME". Anything else reads as "all", so a damaged setting
    // never leaves the meter counting nothing.
    QString ToSetting() const;
    static InterfaceChoice FromSetting(const QString& text);

    bool operator==(const InterfaceChoice& other) const = default;

private:
    InterfaceChoice(Kind kind, QString name) : m_kind(kind), m_name(std::move(name)) {}

    Kind m_kind = AllInterfaces;
    QString m_name;
};

// The reading cut down to the chosen interfaces, with its totals summed over
// them alone.
MeterReading Chosen(const MeterReading& reading, const InterfaceChoice& choice);
