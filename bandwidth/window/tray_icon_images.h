#pragma once
// The four tray pictures, drawn here: two overlapping monitors joined by a
// cable, the back one at the upper left, the front one at the lower right,
// each screen dark (olive) or lit (yellow).
#include <QIcon>
#include <QImage>

#include "core/tray_icon_choice.h"

// The 16 x 16 picture of one image.
QImage TrayIconPicture(TrayIconChoice::Image image);
QIcon TrayIcon(TrayIconChoice::Image image);
