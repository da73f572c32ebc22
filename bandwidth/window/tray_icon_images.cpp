#include "tray_icon_images.h"

#include <QPainter>
#include <QPixmap>

namespace {

// Colours of the classic 16-colour palette, so the pictures stay crisp at 16 x 16.
const QColor kBlack(0, 0, 0);
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kOlive(128, 128, 0);
const QColor kYellow(255, 255, 0);

// A monitor whose outer frame has its top-left corner at (x, y): a 10 x 8
// frame around a 6 x 4 screen, with a neck and a foot below.
void DrawMonitor(QPainter& painter, int x, int y, bool lit) {
    painter.fillRect(x, y, 10, 8, kSilver);
    painter.setPen(kBlack);
    painter.drawRect(x, y, 9, 7);
    painter.fillRect(x + 2, y + 2, 6, 4, lit ? kYellow : kOlive);
    painter.fillRect(x + 4, y + 8, 2, 1, kGrey);
    painter.fillRect(x + 2, y + 9, 6, 1, kBlack);
}

}  // namespace

QImage TrayIconPicture(TrayIconChoice::Image image) {
    const bool backLit = image == TrayIconChoice::ReceivedLit || image == TrayIconChoice::BothLit;
    const bool frontLit = image == TrayIconChoice::SentLit || image == TrayIconChoice::BothLit;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // The cable runs from the back monitor's foot down and across to the
    // front monitor, underneath it.
    painter.setPen(kGrey);
    painter.drawLine(1, 9, 1, 14);
    painter.drawLine(1, 14, 5, 14);
    DrawMonitor(painter, 0, 0, backLit);
    DrawMonitor(painter, 6, 6, frontLit);
    return picture;
}

QIcon TrayIcon(TrayIconChoice::Image image) {
    return QIcon(QPixmap::fromImage(TrayIconPicture(image)));
}
