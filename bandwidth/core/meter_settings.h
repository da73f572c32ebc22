#pragma once
// What the meter remembers between runs, kept with QSettings under
// "Corvane"/"bandwidth". Values that are missing or out of range fall back to
// the initial state: opaque, on top, every interface, closing quits.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

#include "interface_choice.h"

class QSettings;

struct MeterSettings {
    // The lowest opacity the window can be given (about 15 % opaque): a fully
    // transparent always-on-top window would vanish with no way to find it.
    static constexpr int kOpacityFloor = 39;

    std::optional<QPoint> position;  // top-left of the frame; none: the system places the window
    std::optional<QSize> size;
    int opacity = 255;
    InterfaceChoice interfaces;
    bool alwaysOnTop = true;
    bool keepInTray = false;

    static MeterSettings Load(QSettings& store);
    void Save(QSettings& store) const;
};

// True when enough of a window at place lies on one of the screens (its
// available areas) to be seen and dragged back by its title bar.
bool IsOnSomeScreen(const QRect& place, const QList<QRect>& screens);
