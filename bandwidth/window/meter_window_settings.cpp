// What the meter window keeps between runs: where it was, its size, its
// opacity, the interfaces it counts, on top or not, and whether closing leaves
// it in the tray.
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSlider>

#include <algorithm>

#include "meter_window.h"
#include "window_style.h"

void MeterWindow::ApplySettings() {
    QSettings store(QStringLiteral("Corvane"), QStringLiteral("bandwidth"));
    m_settings = MeterSettings::Load(store);
    if (m_settings.size)
        resize(m_settings.size->expandedTo(minimumSize()));
    if (m_settings.position) {
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        // A place on a screen that is gone (a laptop off its dock) is
        // forgotten and the system places the window, as on a first start.
        if (IsOnSomeScreen(QRect(*m_settings.position, size()), screens))
            move(*m_settings.position);
    }
    transparencySlider->setValue(m_settings.opacity);
    TranslucentForm(this, transparencySlider->value());
    SetTopMost(this, m_settings.alwaysOnTop);
}

void MeterWindow::SaveSettings() {
    // A window never shown has no place of its own yet; the one it was
    // given at start (or none) stays.
    if (isVisible())
        m_settings.position = pos();
    m_settings.size = size();
    m_settings.opacity = transparencySlider->value();
    QSettings store(QStringLiteral("Corvane"), QStringLiteral("bandwidth"));
    m_settings.Save(store);
}
