#include "window/secret_field.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace cryptor {

namespace {

// An eye, crossed out when `crossed`, in `colour`; drawn here so that the
// program ships no picture files. Drawn at twice the size so that it stays
// sharp on scaled screens.
QIcon EyeIcon(bool crossed, const QColor& colour) {
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.3));
    QPainterPath lids;
    lids.moveTo(1.5, 8);
    lids.quadTo(8, 1.5, 14.5, 8);
    lids.quadTo(8, 14.5, 1.5, 8);
    painter.drawPath(lids);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(8, 8), 2.2, 2.2);
    if (crossed) {
        painter.setPen(QPen(colour, 1.6));
        painter.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
    }
    return QIcon(pixmap);
}

// Redraws the eye in the field's text colour when the palette changes (a
// dark theme would otherwise hide a dark eye on a dark box).
class EyeRepainter : public QObject {
public:
    EyeRepainter(QLineEdit* field, QAction* toggle)
        : QObject(field), field_(field), toggle_(toggle) {
        field->installEventFilter(this);
        Repaint();
    }
    void Repaint() {
        toggle_->setIcon(EyeIcon(toggle_->isChecked(), field_->palette().color(QPalette::Text)));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && event->type() == QEvent::PaletteChange)
            Repaint();
        return false;
    }

private:
    QLineEdit* field_;
    QAction* toggle_;
};

}  // namespace

QAction* MakeSecretField(QLineEdit* field, const QString& what) {
    field->setEchoMode(QLineEdit::Password);
    QAction* toggle = field->addAction(QIcon(), QLineEdit::TrailingPosition);
    toggle->setObjectName(field->objectName() + QStringLiteral("Shown"));
    toggle->setCheckable(true);
    toggle->setToolTip(QStringLiteral("Show the %1").arg(what));
    auto repainter = new EyeRepainter(field, toggle);
    // The eye is a button of its own in the Tab order, so that it can be
    // reached and pressed with Space from the keyboard.
    for (QToolButton* button : field->findChildren<QToolButton*>())
        if (button->defaultAction() == toggle) {
            button->setFocusPolicy(Qt::StrongFocus);
            button->setAccessibleName(QStringLiteral("Show the %1").arg(what));
        }
    QObject::connect(
        toggle, &QAction::toggled, field, [field, toggle, what, repainter](bool shown) {
            field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
            repainter->Repaint();
            toggle->setToolTip(
                (shown ? QStringLiteral("Hide the %1") : QStringLiteral("Show the %1")).arg(what));
        });
    return toggle;
}

}  // namespace cryptor
