#include "window_style.h"

#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>

bool TranslucentForm(QWidget* frm, int TranslucenceLevel) {
    if (frm == nullptr)
        return false;
    const double opacity = std::clamp(TranslucenceLevel, 0, 255) / 255.0;
    frm->setWindowOpacity(opacity);
    // Qt keeps the opacity as an 8-bit value, so compare within half a step.
    return std::abs(frm->windowOpacity() - opacity) < 1.0 / 510.0;
}

bool SetTopMost(QWidget* window, bool blnTopMost) {
    if (window == nullptr)
        return false;
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != blnTopMost) {
        // Changing a window's flags hides it; bring it back where it was.
        const bool wasVisible = window->isVisible();
        const QRect geometry = window->geometry();
        window->setWindowFlag(Qt::WindowStaysOnTopHint, blnTopMost);
        if (wasVisible) {
            window->setGeometry(geometry);
            window->show();
        }
    }
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == blnTopMost;
}
