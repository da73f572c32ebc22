// The meter's menus (the window's context menu and the tray icon's), and what
// their entries do.
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include "interface_details_window.h"
#include "meter_window.h"
#include "window_style.h"

#include <algorithm>
#include <optional>

namespace {

QAction* AddCheckable(QMenu* menu, const char* name, const QString& text, bool checked) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

}  // namespace

void MeterWindow::FillMenu(QMenu* menu, MenuPlace place) {
    menu->clear();
    // Actions made for an earlier opening go with the clear; the group too.
    for (QActionGroup* old : menu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly))
        delete old;

    if (place == MenuPlace::Tray) {
        const bool shown = isVisible() && !isMinimized();
        QAction* showHide =
            menu->addAction(shown ? QStringLiteral("Hide window") : QStringLiteral("Show window"));
        showHide->setObjectName(QStringLiteral("showHideAction"));
        connect(showHide, &QAction::triggered, this, &MeterWindow::ToggleShown);
        menu->addSeparator();
    }

    // The interface choice: every interface of the last reading by name, and
    // the chosen one even while it is absent, so the tick has a place.
    auto* choices = new QActionGroup(menu);
    choices->setExclusive(true);
    const auto addChoice = [&](const char* name, const QString& text,
                               const InterfaceChoice& choice) {
        QAction* action = AddCheckable(menu, name, text, m_settings.interfaces == choice);
        choices->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] { SetInterfaces(choice); });
    };
    addChoice("allInterfacesAction", QStringLiteral("All interfaces"), InterfaceChoice::All());
    addChoice("allButLoopbackAction", QStringLiteral("All but loopback"),
              InterfaceChoice::ButLoopback());
    QStringList names;
    if (m_lastReading)
        for (const InterfaceReading& row : m_lastReading->interfaces)
            if (!names.contains(row.name))
                names.append(row.name);
    const QString chosen = m_settings.interfaces.name();
    if (m_settings.interfaces.kind() == InterfaceChoice::OneInterface && !names.contains(chosen))
        names.append(chosen);
    for (const QString& name : names) {
        // "&" would turn the next letter into a shortcut; names may hold one.
        QString text = name;
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (m_lastReading &&
            std::none_of(m_lastReading->interfaces.begin(), m_lastReading->interfaces.end(),
                         [&](const InterfaceReading& row) { return row.name == name; }))
            text += QStringLiteral(" (not present)");
        addChoice("interfaceAction", text, InterfaceChoice::Only(name));
    }
    menu->addSeparator();

    QAction* details = menu->addAction(QStringLiteral("Interface details..."));
    details->setObjectName(QStringLiteral("detailsAction"));
    connect(details, &QAction::triggered, this, &MeterWindow::ShowDetails);
    if (place == MenuPlace::Window) {
        QAction* totals =
            AddCheckable(menu, "showTotalsAction", QStringLiteral("Show totals and transparency"),
                         TotalsAndTransparencyShown());
        connect(totals, &QAction::toggled, this, &MeterWindow::ShowTotalsAndTransparency);
    }
    menu->addSeparator();
    QAction* onTop = AddCheckable(menu, "alwaysOnTopAction", QStringLiteral("Always on top"),
                                  m_settings.alwaysOnTop);
    connect(onTop, &QAction::toggled, this, &MeterWindow::SetAlwaysOnTop);
    if (m_trayAvailable) {
        QAction* keep =
            AddCheckable(menu, "keepInTrayAction", QStringLiteral("Keep running in the tray"),
                         m_settings.keepInTray);
        keep->setToolTip(QStringLiteral("Closing the window leaves the meter in the tray"));
        connect(keep, &QAction::toggled, this, &MeterWindow::SetKeepInTray);
    }
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit"));
    quit->setObjectName(QStringLiteral("quitAction"));
    connect(quit, &QAction::triggered, this, &MeterWindow::Quit);
}

void MeterWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("meterMenu"));
    FillMenu(&menu, MenuPlace::Window);
    menu.exec(event->globalPos());
}

void MeterWindow::SetAlwaysOnTop(bool on) {
    m_settings.alwaysOnTop = on;
    SetTopMost(this, on);
}

void MeterWindow::SetKeepInTray(bool on) {
    m_settings.keepInTray = on;
}

bool MeterWindow::TotalsAndTransparencyShown() const {
    return width() >= FullWidth();
}

void MeterWindow::ShowTotalsAndTransparency(bool show) {
    if (show == TotalsAndTransparencyShown())
        return;
    resize(show ? FullWidth() : BaseSize().width(), height());
}

void MeterWindow::ToggleShown() {
    if (isVisible() && !isMinimized()) {
        m_settings.position = pos();
        hide();
        return;
    }
    showNormal();
    raise();
    activateWindow();
}

void MeterWindow::ShowDetails() {
    const bool first = !m_details;
    if (first) {
        m_details = new InterfaceDetailsWindow(this);
        // The meter's small, narrow type lets the sixteen columns fit a screen.
        m_details->setFont(font());
        // The attributes are read at every sample only while someone looks at them.
        connect(m_details, &InterfaceDetailsWindow::VisibilityChanged, this,
                [this](bool visible) { m_ipHelper->SetAttributesEverySample(visible); });
    }
    m_details->show();
    // Filled at once from a fresh read rather than at the next sample; the
    // meter's own reading waits for its timer.
    m_details->SetInterfaces(*m_ipHelper->Interfaces());
    if (first)
        PlaceDetails();
    m_details->raise();
    m_details->activateWindow();
}

void MeterWindow::PlaceDetails() {
    // Below the meter, else above it, so the always-on-top meter does not
    // cover the table; where neither fits the window manager decides.
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect meter = frameGeometry();
    // The new window's frame is not known until the window manager has
    // framed it; the meter's own is the best guess for it.
    const int titleBar = geometry().top() - meter.top();
    const int bottomEdge = meter.bottom() - geometry().bottom();
    const QSize size = m_details->size();
    const int framedHeight = titleBar + size.height() + bottomEdge;
    const int x = std::clamp(geometry().left(), room.left(),
                             std::max(room.left(), room.right() - size.width()));
    std::optional<int> top;
    if (meter.bottom() + 8 + framedHeight <= room.bottom())
        top = meter.bottom() + 8 + titleBar;
    else if (meter.top() - 8 - framedHeight >= room.top())
        top = meter.top() - 8 - framedHeight + titleBar;
    if (top)
        m_details->setGeometry(QRect(QPoint(x, *top), size));
}

void MeterWindow::Quit() {
    m_quitting = true;
    close();
    // A meter living in the tray has no visible window whose closing would
    // end the event loop.
    QCoreApplication::quit();
}
