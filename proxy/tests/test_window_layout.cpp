// The window as the user sees it: captions, places, the policy section below
// the designed row, and nothing cut off or overlapping.

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

#include "test_window_fixture.h"
#include "window/policy_panel.h"

namespace {

using WindowLayout = WindowTest;

QString Caption(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w))
        return ShownText(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return ShownText(button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    return {};
}

TEST_F(WindowLayout, OpensCentredWithAFixedBorderAndNoMaximise) {
    EXPECT_EQ(form->windowTitle(), "Corvane - Ombrix");
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "the user must not be able to resize it";
    EXPECT_EQ(form->width(), 7170 / 15);
    EXPECT_GE(form->height(), 1095 / 15);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Centred; on a screen too small for it, its top left corner stays on the screen.
    const QRect screen = form->screen()->availableGeometry();
    for (const auto& [along, windowStart, windowSize, screenStart, screenSize] :
         {std::tuple{"x", form->x(), form->width(), screen.x(), screen.width()},
          std::tuple{"y", form->y(), form->height(), screen.y(), screen.height()}}) {
        SCOPED_TRACE(along);
        if (windowSize <= screenSize)
            EXPECT_LE(std::abs(2 * windowStart + windowSize - 2 * screenStart - screenSize), 4);
        else
            EXPECT_EQ(windowStart, screenStart);
    }
}

// Places in twips (left, top, width, height). Boxes and buttons keep them
// exactly; a caption keeps its left edge and vertical centre and may only grow.
TEST_F(WindowLayout, DesignedControlsHaveTheirCaptionsAndPlaces) {
    ProxyWindow fresh(messages);  // the fixture's window already has a test port
    fresh.show();
    struct Row {
        const char* name;
        const char* caption;
        QRect twips;
        bool exact;
    };
    const Row rows[] = {
        {"Label1", "Port:", {120, 285, 330, 195}, false},
        {"txtPort", "8080", {840, 240, 495, 285}, false},
        {"Label3", "Max Threads:", {1560, 285, 975, 195}, false},
        {"txtMaxThr", "255", {2640, 240, 495, 285}, true},
        {"Label2", "Current Threads:", {3360, 285, 1185, 195}, false},
        {"lblConnections", "0", {4680, 285, 90, 195}, false},
        {"Command1", "Start", {5040, 600, 735, 375}, true},
        {"Command3", "Exit", {5880, 600, 1215, 375}, true},
        {"chkLog", "Log:", {120, 765, 615, 195}, false},
        {"txtLogPath", nullptr, {840, 720, 4095, 285}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* control = fresh.findChild<QWidget*>(row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget(), &fresh);
        if (row.caption) {
            EXPECT_EQ(Caption(control), row.caption);
        }
        const QRect designed(row.twips.x() / 15, row.twips.y() / 15, row.twips.width() / 15,
                             row.twips.height() / 15);
        if (row.exact) {
            EXPECT_EQ(control->geometry(), designed);
        } else {
            EXPECT_EQ(control->x(), designed.x());
            EXPECT_GE(control->width(), designed.width());
            // A box widens for its digits, not across the row.
            if (qobject_cast<QLineEdit*>(control)) {
                EXPECT_LE(control->width(), 2 * designed.width());
            }
            EXPECT_GE(control->height(), designed.height());
            EXPECT_LE(std::abs(control->geometry().center().y() - designed.center().y()), 1);
        }
    }
    EXPECT_FALSE(fresh.logCheck->isChecked());
}

// Every control lies inside its parent, no two siblings overlap, and every
// caption has the room its text needs.
TEST_F(WindowLayout, NothingIsCutOffOrOverlaps) {
    const QList<QWidget*> parents = {form.get(), form->findChild<QWidget*>("lowerSection"),
                                     form->policy};
    for (QWidget* parent : parents) {
        ASSERT_NE(parent, nullptr);
        const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QList<QWidget*> shown;
        for (QWidget* child : children)
            if (child->isVisible() && !child->objectName().startsWith("qt_"))
                shown.append(child);
        for (int i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(shown[i]->objectName().toStdString());
            EXPECT_TRUE(parent->rect().contains(shown[i]->geometry())) << "outside its parent";
            for (int j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << "overlaps " << shown[j]->objectName().toStdString();
            if (qobject_cast<QLabel*>(shown[i]) || qobject_cast<QAbstractButton*>(shown[i])) {
                const QSize needs = qobject_cast<QPushButton*>(shown[i])
                                        ? shown[i]->fontMetrics().size(0, Caption(shown[i]))
                                        : shown[i]->sizeHint();
                EXPECT_LE(needs.width(), shown[i]->width()) << "caption cut off";
                EXPECT_LE(needs.height(), shown[i]->height()) << "caption cut off";
            }
        }
    }
    // The count keeps its place when it grows past one digit.
    form->threadCount->setText("254");
    EXPECT_LE(form->threadCount->sizeHint().width(), form->threadCount->width());
}

// At a fractional scale (1.5) a list box whose edge falls on half a device
// pixel loses that frame line: the list boxes sit on whole pixels.
TEST_F(WindowLayout, BoxesLieOnWholeDevicePixels) {
    const qreal ratio = form->devicePixelRatioF();
    if (2 * ratio != std::floor(2 * ratio))
        GTEST_SKIP() << "finer fractional scales are not aligned";
    for (QWidget* box : form->findChildren<QWidget*>()) {
        if (!qobject_cast<QPlainTextEdit*>(box))
            continue;
        const QRect r(box->mapTo(form.get(), QPoint(0, 0)), box->size());
        for (int edge : {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}) {
            const qreal device = edge * ratio;
            EXPECT_EQ(device, std::floor(device))
                << box->objectName().toStdString() << " at scale " << ratio << ": " << r.x() << ","
                << r.y() << " " << r.width() << "x" << r.height();
        }
    }
}

// The policy section lies inside the window, below the designed row, so the
// user can reach every list without resizing anything.
TEST_F(WindowLayout, PolicyControlsAreVisibleBelowTheDesignedRow) {
    const char* names[] = {"Option1",   "Option2",   "txtAllow", "chkChange", "txtChange",
                           "chkRemove", "txtRemove", "chkAdd",   "txtAdd",    "chkRemote"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto* control = form->findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
        const QRect inForm(control->mapTo(form.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(form->rect().contains(inForm));
        EXPECT_GE(inForm.top(), 1095 / 15);
    }
}

TEST_F(WindowLayout, LogPathIsLogTxtInTheProgramsFolder) {
    const QString folder = QCoreApplication::applicationDirPath();
    EXPECT_EQ(form->logPathBox->text(), folder + "/Log.txt");
    EXPECT_FALSE(form->logPathBox->isEnabled());
}

}  // namespace
