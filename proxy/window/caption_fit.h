#pragma once

#include <QList>
#include <QRect>

class QWidget;

// A control whose caption must show whole: it keeps its designed left edge and
// vertical centre, and may grow rightwards up to `roomRight` (the next control's
// left edge) when its text needs more than the designed width.
struct CaptionPlace {
    QWidget* control;
    QRect designed;
    int roomRight;
};

// The designed places were made for a narrow 8-point face. Picks that size (in a
// metric-compatible face when the system has one) and shrinks it in half points
// until every caption fits its room, then places the caption controls. Other
// controls are left to the caller.
void FitCaptions(QWidget* form, const QList<CaptionPlace>& captions);
