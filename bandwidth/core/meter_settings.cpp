#include "meter_settings.h"

#include <QSettings>

#include <algorithm>

namespace {

const QString kPosition = QStringLiteral("Position");
const QString kSize = QStringLiteral("Size");
const QString kOpacity = QStringLiteral("Opacity");
const QString kInterfaces = QStringLiteral("Interfaces");
const QString kAlwaysOnTop = QStringLiteral("AlwaysOnTop");
const QString kKeepInTray = QStringLiteral("KeepRunningInTray");

// Larger than any desktop: a damaged size must not make a window that takes
// minutes to lay out or exhausts memory.
constexpr int kLargestSide = 16384;

std::optional<bool> Flag(const QSettings& store, const QString& key) {
    const QVariant value = store.value(key);
    if (!value.isValid())
        return std::nullopt;
    const QString text = value.toString().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

}  // namespace

MeterSettings MeterSettings::Load(QSettings& store) {
    MeterSettings settings;
    // Only values of their own type count: QSettings hands back strings for
    // anything an editor typed into the file.
    const QVariant position = store.value(kPosition);
    if (position.typeId() == QMetaType::QPoint)
        settings.position = position.toPoint();
    const QVariant size = store.value(kSize);
    if (size.typeId() == QMetaType::QSize) {
        const QSize value = size.toSize();
        if (value.width() > 0 && value.height() > 0 && value.width() <= kLargestSide &&
            value.height() <= kLargestSide)
            settings.size = value;
    }
    bool number = false;
    const int opacity = store.value(kOpacity).toInt(&number);
    if (number)
        settings.opacity = std::clamp(opacity, kOpacityFloor, 255);
    settings.interfaces = InterfaceChoice::FromSetting(store.value(kInterfaces).toString());
    settings.alwaysOnTop = Flag(store, kAlwaysOnTop).value_or(true);
    settings.keepInTray = Flag(store, kKeepInTray).value_or(false);
    return settings;
}

void MeterSettings::Save(QSettings& store) const {
    if (position)
        store.setValue(kPosition, *position);
    else
        store.remove(kPosition);
    if (size)
        store.setValue(kSize, *size);
    else
        store.remove(kSize);
    store.setValue(kOpacity, std::clamp(opacity, kOpacityFloor, 255));
    store.setValue(kInterfaces, interfaces.ToSetting());
    store.setValue(kAlwaysOnTop, alwaysOnTop);
    store.setValue(kKeepInTray, keepInTray);
    store.sync();
}

bool IsOnSomeScreen(const QRect& place, const QList<QRect>& screens) {
    // The strip along the top that carries the title bar must be reachable:
    // at least 40 x 20 pixels of it on one screen.
    const QRect titleStrip(place.topLeft(), QSize(place.width(), std::min(place.height(), 30)));
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        const QRect seen = titleStrip.intersected(screen);
        return seen.width() >= 40 && seen.height() >= 20;
    });
}
