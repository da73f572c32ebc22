/*
 * Builds the header-policy group box: its radio buttons, check boxes and list boxes, laid out on a
 * pixel-snapping grid with a matching Tab order. setPolicy() and policy() move a HeaderPolicy into
 * and out of the controls, turning list text between CR LF and LF on the way. Each chooser's
 * toggle handler enables or disables its own list box. restoreSettings() runs all four handlers,
 * so after a policy is loaded or the panel is unlocked, every list box's enabled state follows its
 * chooser.
 */
#include "window/policy_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include "window/pixel_snapping_grid.h"

namespace {

// The lists travel as CR LF separated text; the edit boxes break lines with LF.
QString ListText(const QPlainTextEdit* box) {
    // toPlainText() returns a fresh string, so replacing in place is fine: "Cookie\nReferer" comes
    // back as "Cookie\r\nReferer".
    return box->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void SetListText(QPlainTextEdit* box, const QString& crlfText) {
    // The argument is const and QString::replace changes its string, so a copy is taken first.
    QString text = crlfText;
    box->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QPlainTextEdit* CreateListBox(QWidget* parent, const char* name, int visibleLines,
                              const QString& toolTip) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QLatin1String(name));
    // One entry a line: wrapping would make a long entry look like two.
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setTabChangesFocus(true);
    box->setToolTip(toolTip);
    // Height fits exactly visibleLines lines plus frame, document margins and a horizontal scroll
    // bar; with NoWrap a long entry shows that bar, and it is counted whether shown or not. With 4
    // lines at a spacing of 16, a frame of 1, a margin of 4 and a bar of 17: 64 + 2 + 8 + 17 = 91.
    const int frame = 2 * box->frameWidth();
    const int margins = 2 * int(box->document()->documentMargin());
    const int scrollBar = box->horizontalScrollBar()->sizeHint().height();
    box->setFixedHeight(visibleLines * box->fontMetrics().lineSpacing() + frame + margins +
                        scrollBar);
    return box;
}

}  // namespace

const QString PolicyPanel::kFixedLinesNote = QStringLiteral(
    "The policy never removes or replaces Host, Content-Length or Transfer-Encoding: they say "
    "which site is meant and where a request ends. Lines meant for the proxy alone "
    "(Proxy-Connection, Proxy-Authorization, Connection, Keep-Alive) are never passed on.");

PolicyPanel::PolicyPanel(QWidget* parent) : QGroupBox(QStringLiteral("Header policy"), parent) {
    setObjectName(QStringLiteral("grpPolicy"));
    // Every control must exist before the tooltip loop, arrange() and loadInitialPolicy() use
    // their pointers.
    createAllowControls();
    createListControls();
    // Said where the lists are chosen: what no list can change.
    for (QWidget* w : std::initializer_list<QWidget*>{this, allowListedButton, replaceCheck,
                                                      removeCheck, addCheck})
        w->setToolTip(kFixedLinesNote);
    arrange();
    loadInitialPolicy();
}

void PolicyPanel::createAllowControls() {
    allowAllButton = new QRadioButton(QStringLiteral("Allo&w all headers."), this);
    allowAllButton->setObjectName(QStringLiteral("Option1"));
    allowListedButton = new QRadioButton(QStringLiteral("&Only allow these headers."), this);
    allowListedButton->setObjectName(QStringLiteral("Option2"));
    allowList = CreateListBox(
        this, "txtAllow", 4,
        QStringLiteral(
            "One header line a line, as name: value. Only lines that match an entry go on to "
            "the site. In a value, * stands for anything: Accept: * lets every Accept line "
            "through."));
    // Both buttons share one handler: either click may change which is selected.
    connect(allowAllButton, &QRadioButton::toggled, this, &PolicyPanel::allowChoiceChanged);
    // Switching the choice emits toggled on both buttons, so the handler runs twice; it reads only
    // allowListedButton, so both runs agree.
    connect(allowListedButton, &QRadioButton::toggled, this, &PolicyPanel::allowChoiceChanged);
}

void PolicyPanel::createListControls() {
    replaceCheck = new QCheckBox(QStringLiteral("R&eplace these headers:"), this);
    replaceCheck->setObjectName(QStringLiteral("chkChange"));
    replaceList = CreateListBox(
        this, "txtChange", 2,
        QStringLiteral("One header line a line, as name: value. A line of that name is sent "
                       "with this value instead: Referer: www.example.com makes every Referer "
                       "line say www.example.com."));
    removeCheck = new QCheckBox(QStringLiteral("Remo&ve these headers:"), this);
    removeCheck->setObjectName(QStringLiteral("chkRemove"));
    removeList = CreateListBox(
        this, "txtRemove", 6,
        QStringLiteral("One header name a line, without the colon. Lines of that name are "
                       "not sent: Cookie keeps your cookies from the sites."));
    addCheck = new QCheckBox(QStringLiteral("&Add these headers:"), this);
    addCheck->setObjectName(QStringLiteral("chkAdd"));
    addList = CreateListBox(
        this, "txtAdd", 2,
        QStringLiteral("One header line a line, as name: value. Each is added to every request, "
                       "after the browser's own lines."));
    connect(replaceCheck, &QCheckBox::toggled, this, &PolicyPanel::replaceToggled);
    connect(removeCheck, &QCheckBox::toggled, this, &PolicyPanel::removeToggled);
    connect(addCheck, &QCheckBox::toggled, this, &PolicyPanel::addToggled);
    restoreDefaultsButton = new QPushButton(QStringLiteral("Restore &defaults"), this);
    restoreDefaultsButton->setObjectName(QStringLiteral("restoreDefaultsButton"));
    restoreDefaultsButton->setToolTip(
        QStringLiteral("Puts back the lists and choices the proxy starts with the first time."));
    // This goes through setPolicy, which ends in restoreSettings(), so the list boxes follow the
    // default choosers at once.
    connect(restoreDefaultsButton, &QPushButton::clicked, this,
            [this] { setPolicy(HeaderPolicy::Initial()); });
}

// The allow list spans the width; below it the remove list, long by nature,
// stands beside the two short ones.
void PolicyPanel::arrange() {
    // Given this as parent, the grid becomes the group box's layout; its list boxes are
    // QAbstractScrollAreas, so the grid snaps them.
    auto* grid = new PixelSnappingGrid(this);
    grid->setContentsMargins(8, 4, 8, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    grid->addWidget(allowAllButton, 0, 0);
    grid->addWidget(allowListedButton, 0, 1);
    grid->addWidget(allowList, 1, 0, 1, 2);
    // An empty row 2 puts a 6 pixel gap between the allow list and the lower lists.
    grid->addItem(new QSpacerItem(0, 6), 2, 0);
    grid->addWidget(removeCheck, 3, 0);
    grid->addWidget(replaceCheck, 3, 1);
    // The remove list spans rows 4 to 6 beside the replace list, the add check box and the add
    // list; AlignTop keeps its fixed height at the top of that span instead of centring it.
    grid->addWidget(removeList, 4, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(replaceList, 4, 1);
    grid->addWidget(addCheck, 5, 1);
    grid->addWidget(addList, 6, 1);
    grid->addWidget(restoreDefaultsButton, 7, 1, Qt::AlignRight);
    // Equal stretch gives the two columns equal widths.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Tab reads the group as it is laid out: the allow choice and its list, then
    // the long remove column, then the column beside it from top to bottom.
    const QList<QWidget*> order{allowAllButton, allowListedButton,    allowList,   removeCheck,
                                removeList,     replaceCheck,         replaceList, addCheck,
                                addList,        restoreDefaultsButton};
    // Each widget is linked to the next; the window then links its own order to firstInTabOrder().
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

QWidget* PolicyPanel::firstInTabOrder() const {
    return allowAllButton;
}

QWidget* PolicyPanel::lastInTabOrder() const {
    return restoreDefaultsButton;
}

void PolicyPanel::loadInitialPolicy() {
    setPolicy(HeaderPolicy::Initial());
}

void PolicyPanel::setPolicy(const HeaderPolicy& policy) {
    // Both buttons are set, so the choice is right even if they were not in one exclusive group.
    allowAllButton->setChecked(policy.allowAll);
    allowListedButton->setChecked(!policy.allowAll);
    SetListText(allowList, policy.allowText);
    replaceCheck->setChecked(policy.changeOn);
    SetListText(replaceList, policy.changeText);
    removeCheck->setChecked(policy.removeOn);
    SetListText(removeList, policy.removeText);
    addCheck->setChecked(policy.addOn);
    SetListText(addList, policy.addText);
    // toggled fires only on a change, so the handlers are run here as well, in case a chooser kept
    // its old state. This also re-enables the choosers, so setPolicy() unlocks a panel that
    // disableSettings() had locked.
    restoreSettings();
}

HeaderPolicy PolicyPanel::policy() const {
    HeaderPolicy policy;
    policy.allowAll = allowAllButton->isChecked();
    policy.allowText = ListText(allowList);
    policy.changeOn = replaceCheck->isChecked();
    policy.changeText = ListText(replaceList);
    policy.removeOn = removeCheck->isChecked();
    policy.removeText = ListText(removeList);
    policy.addOn = addCheck->isChecked();
    policy.addText = ListText(addList);
    // The panel has no log control; ProxyWindow sets logHeaders from its own log check box.
    policy.logHeaders = false;
    return policy;
}

void PolicyPanel::disableSettings() {
    // The list boxes are disabled outright here; restoreSettings() re-enables them only where
    // their chooser allows.
    for (QWidget* control : std::initializer_list<QWidget*>{
             allowList, replaceList, removeList, addList, allowAllButton, allowListedButton,
             replaceCheck, removeCheck, addCheck, restoreDefaultsButton})
        control->setEnabled(false);
}

void PolicyPanel::restoreSettings() {
    // The handlers read only the checked states, so they give the right list state whatever the
    // choosers' enabled state is.
    allowChoiceChanged();
    replaceToggled();
    removeToggled();
    addToggled();
    for (QWidget* control :
         std::initializer_list<QWidget*>{allowAllButton, allowListedButton, replaceCheck,
                                         removeCheck, addCheck, restoreDefaultsButton})
        control->setEnabled(true);
}

void PolicyPanel::allowChoiceChanged() {
    // Allow all leaves the list disabled; only the listed choice makes it editable.
    allowList->setEnabled(allowListedButton->isChecked());
}
void PolicyPanel::replaceToggled() {
    replaceList->setEnabled(replaceCheck->isChecked());
}
void PolicyPanel::removeToggled() {
    removeList->setEnabled(removeCheck->isChecked());
}
void PolicyPanel::addToggled() {
    addList->setEnabled(addCheck->isChecked());
}
