#include "window/secret_field.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace cryptor {

namespace {

// An eye, crossed out when `crossed`; drawn here so that the program ships no
// picture files.
QIcon EyeIcon(bool crossed) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1.3));
    QPainterPath lids;
    lids.moveTo(1.5, 8);
    lids.quadTo(8, 1.5, 14.5, 8);
    lids.quadTo(8, 14.5, 1.5, 8);
    painter.drawPath(lids);
    painter.setBrush(QColor(60, 60, 60));
    painter.drawEllipse(QPointF(8, 8), 2.2, 2.2);
    if (crossed) {
        painter.setPen(QPen(QColor(60, 60, 60), 1.6));
        painter.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
    }
    return QIcon(pixmap);
}

}  // namespace

QAction* MakeSecretField(QLineEdit* field, const QString& what) {
    field->setEchoMode(QLineEdit::Password);
    QAction* toggle = field->addAction(EyeIcon(false), QLineEdit::TrailingPosition);
    toggle->setObjectName(field->objectName() + QStringLiteral("Shown"));
    toggle->setCheckable(true);
    toggle->setToolTip(QStringLiteral("Show the %1").arg(what));
    QObject::connect(toggle, &QAction::toggled, field, [field, toggle, what](bool shown) {
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setIcon(EyeIcon(shown));
        toggle->setToolTip((shown ? QStringLiteral("Hide the %1") : QStringLiteral("Show the %1")).arg(what));
    });
    return toggle;
}

}  // namespace cryptor
