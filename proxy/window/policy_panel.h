#pragma once

#include <QGroupBox>

#include "core/header_policy.h"

class QCheckBox;
class QPushButton;
class QPlainTextEdit;
class QRadioButton;

// The header-policy controls: the allow choice with its list, and the replace,
// remove and add lists with the check boxes that turn them on. A list box is
// editable only while its chooser turns it on; the chooser alone decides
// whether a step applies.
class PolicyPanel : public QGroupBox {
    Q_OBJECT
public:
    // The tooltip of the panel and of its choosers.
    static const QString kFixedLinesNote;
    explicit PolicyPanel(QWidget* parent = nullptr);

    // The policy as the controls hold it now (header logging is the window's).
    HeaderPolicy policy() const;

    // Shows `policy` in the controls (its logHeaders is the window's business).
    void setPolicy(const HeaderPolicy& policy);

    // Where Tab enters and leaves the group, for the window's own order.
    QWidget* firstInTabOrder() const;
    QWidget* lastInTabOrder() const;

    // While the proxy runs nothing here can be changed.
    void disableSettings();
    // Back to editable: each list box as its chooser says, the choosers enabled.
    void restoreSettings();

    QRadioButton* allowAllButton = nullptr;
    QRadioButton* allowListedButton = nullptr;
    QPlainTextEdit* allowList = nullptr;
    QCheckBox* replaceCheck = nullptr;
    QPlainTextEdit* replaceList = nullptr;
    QCheckBox* removeCheck = nullptr;
    QPlainTextEdit* removeList = nullptr;
    QCheckBox* addCheck = nullptr;
    QPlainTextEdit* addList = nullptr;
    QPushButton* restoreDefaultsButton = nullptr;

private:
    void createAllowControls();
    void createListControls();
    void arrange();
    void loadInitialPolicy();

    void allowChoiceChanged();
    void replaceToggled();
    void removeToggled();
    void addToggled();
};
