#include "window/policy_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace {

// The lists travel as CR LF separated text; the edit boxes break lines with LF.
QString ListText(const QPlainTextEdit* box) {
    return box->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void SetListText(QPlainTextEdit* box, const QString& crlfText) {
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
    createAllowControls();
    createListControls();
    // Said where the lists are chosen: what no list can change.
    for (QWidget* w : std::initializer_list<QWidget*>{this, Option2, chkChange, chkRemove, chkAdd})
        w->setToolTip(kFixedLinesNote);
    arrange();
    loadInitialPolicy();
}

void PolicyPanel::createAllowControls() {
    Option1 = new QRadioButton(QStringLiteral("Allow all headers."), this);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2 = new QRadioButton(QStringLiteral("Only allow these headers."), this);
    Option2->setObjectName(QStringLiteral("Option2"));
    txtAllow = CreateListBox(
        this, "txtAllow", 4,
        QStringLiteral(
            "Example: Accept: *     -->   it means that if Accept was in header allow it "
            "to be sent to destination. * means that value can be anything."));
    // Both buttons share one handler: either click may change which is selected.
    connect(Option1, &QRadioButton::toggled, this, &PolicyPanel::Option1_Click);
    connect(Option2, &QRadioButton::toggled, this, &PolicyPanel::Option1_Click);
}

void PolicyPanel::createListControls() {
    chkChange = new QCheckBox(QStringLiteral("Replace these headers:"), this);
    chkChange->setObjectName(QStringLiteral("chkChange"));
    txtChange = CreateListBox(
        this, "txtChange", 2,
        QStringLiteral("Example: referer: www.example.com    -->   it means: if referer was is "
                       "header replace its value with www.example.com"));
    chkRemove = new QCheckBox(QStringLiteral("Remove these headers:"), this);
    chkRemove->setObjectName(QStringLiteral("chkRemove"));
    txtRemove = CreateListBox(
        this, "txtRemove", 6,
        QStringLiteral(
            "Only type header name. Example: cookie    -->  it removes header named cookie."));
    chkAdd = new QCheckBox(QStringLiteral("Add these headers:"), this);
    chkAdd->setObjectName(QStringLiteral("chkAdd"));
    txtAdd = CreateListBox(this, "txtAdd", 2, QString());
    connect(chkChange, &QCheckBox::toggled, this, &PolicyPanel::chkChange_Click);
    connect(chkRemove, &QCheckBox::toggled, this, &PolicyPanel::chkRemove_Click);
    connect(chkAdd, &QCheckBox::toggled, this, &PolicyPanel::chkAdd_Click);
    restoreDefaultsButton = new QPushButton(QStringLiteral("Restore defaults"), this);
    restoreDefaultsButton->setObjectName(QStringLiteral("restoreDefaultsButton"));
    restoreDefaultsButton->setToolTip(
        QStringLiteral("Puts back the lists and choices the proxy starts with the first time."));
    connect(restoreDefaultsButton, &QPushButton::clicked, this,
            [this] { setPolicy(HeaderPolicy::Initial()); });
}

// The allow list spans the width; below it the remove list, long by nature,
// stands beside the two short ones.
void PolicyPanel::arrange() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    grid->addWidget(Option1, 0, 0);
    grid->addWidget(Option2, 0, 1);
    grid->addWidget(txtAllow, 1, 0, 1, 2);
    grid->addItem(new QSpacerItem(0, 6), 2, 0);
    grid->addWidget(chkRemove, 3, 0);
    grid->addWidget(chkChange, 3, 1);
    grid->addWidget(txtRemove, 4, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(txtChange, 4, 1);
    grid->addWidget(chkAdd, 5, 1);
    grid->addWidget(txtAdd, 6, 1);
    grid->addWidget(restoreDefaultsButton, 7, 1, Qt::AlignRight);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
}

void PolicyPanel::loadInitialPolicy() {
    setPolicy(HeaderPolicy::Initial());
}

void PolicyPanel::setPolicy(const HeaderPolicy& policy) {
    Option1->setChecked(policy.allowAll);
    Option2->setChecked(!policy.allowAll);
    SetListText(txtAllow, policy.allowText);
    chkChange->setChecked(policy.changeOn);
    SetListText(txtChange, policy.changeText);
    chkRemove->setChecked(policy.removeOn);
    SetListText(txtRemove, policy.removeText);
    chkAdd->setChecked(policy.addOn);
    SetListText(txtAdd, policy.addText);
    restoreSettings();
}

HeaderPolicy PolicyPanel::policy() const {
    HeaderPolicy policy;
    policy.allowAll = Option1->isChecked();
    policy.allowText = ListText(txtAllow);
    policy.changeOn = chkChange->isChecked();
    policy.changeText = ListText(txtChange);
    policy.removeOn = chkRemove->isChecked();
    policy.removeText = ListText(txtRemove);
    policy.addOn = chkAdd->isChecked();
    policy.addText = ListText(txtAdd);
    policy.logHeaders = false;
    return policy;
}

void PolicyPanel::disableSettings() {
    for (QWidget* control :
         std::initializer_list<QWidget*>{txtAllow, txtChange, txtRemove, txtAdd, Option1, Option2,
                                         chkChange, chkRemove, chkAdd, restoreDefaultsButton})
        control->setEnabled(false);
}

void PolicyPanel::restoreSettings() {
    Option1_Click();
    chkChange_Click();
    chkRemove_Click();
    chkAdd_Click();
    for (QWidget* control : std::initializer_list<QWidget*>{Option1, Option2, chkChange, chkRemove,
                                                             chkAdd, restoreDefaultsButton})
        control->setEnabled(true);
}

void PolicyPanel::Option1_Click() {
    txtAllow->setEnabled(Option2->isChecked());
}
void PolicyPanel::chkChange_Click() {
    txtChange->setEnabled(chkChange->isChecked());
}
void PolicyPanel::chkRemove_Click() {
    txtRemove->setEnabled(chkRemove->isChecked());
}
void PolicyPanel::chkAdd_Click() {
    txtAdd->setEnabled(chkAdd->isChecked());
}
