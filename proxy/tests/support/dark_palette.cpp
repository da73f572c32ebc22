/*
 * Builds one dark palette. The active and inactive groups get the same window, base, text,
 * tooltip, highlight and link colours, so a window keeps its looks when it loses focus. The
 * disabled group keeps the dark backgrounds but greys its three text roles. Roles not set here,
 * such as the disabled highlight, keep what a default QPalette holds.
 */
#include "dark_palette.h"

QPalette DarkPalette() {
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 30), text(225, 225, 225);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        p.setColor(group, QPalette::Link, QColor(90, 160, 240));
        p.setColor(group, QPalette::LinkVisited, QColor(200, 140, 240));
        p.setColor(group, QPalette::PlaceholderText, QColor(140, 140, 140));
    }
    // Disabled widgets keep the dark backgrounds instead of a default light one. Only their text
    // moves, to a grey (120) between the window colour (45) and the active text (225).
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Button, window);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    return p;
}
