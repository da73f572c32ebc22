#include "window/message_box_seam.h"

#include <QGridLayout>
#include <QSpacerItem>

#include "window/window_title.h"

namespace {

// A message box sizes itself to its text alone, so a short question would cut
// the title off in the title bar. The bar's own buttons and margins need room
// too; a spacer across the box's grid keeps the box at least that wide.
void MakeRoomForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    constexpr int kTitleBarExtras = 160;
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarExtras;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

std::unique_ptr<QMessageBox> MessageBoxSeam::build(Kind kind, QWidget* parent, const QString& text,
                                                   const QString& detail) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(kWindowTitle);
    // The texts separate their lines with CR LF; a label breaks lines at LF only.
    QString shown = text;
    box->setText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (!detail.isEmpty())
        box->setDetailedText(detail);
    if (kind == Kind::Error) {
        box->setIcon(QMessageBox::Critical);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
    } else {
        box->setIcon(QMessageBox::Question);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
    }
    MakeRoomForTitle(*box);
    return box;
}

void MessageBoxSeam::showError(QWidget* parent, const QString& text, const QString& detail) {
    build(Kind::Error, parent, text, detail)->exec();
}

bool MessageBoxSeam::askYesNo(QWidget* parent, const QString& text) {
    return build(Kind::Question, parent, text)->exec() == QMessageBox::Yes;
}
