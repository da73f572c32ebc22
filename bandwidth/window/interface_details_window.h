#pragma once
// Every interface with what the meter knows of it, refreshed with each
// sample: a sortable table and a button that copies it (or the selected rows)
// to the clipboard as tab-separated text.
#include <QWidget>

#include "core/c_interfaces.h"

class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class InterfaceTableModel;

class InterfaceDetailsWindow : public QWidget {
    Q_OBJECT
public:
    explicit InterfaceDetailsWindow(QWidget* parent = nullptr);

    void SetInterfaces(const CInterfaces& interfaces);
    // The selected rows, or every row when none is selected, in the order on
    // screen, with a header line; columns separated by tabs.
    QString TableText() const;
    void CopyToClipboard() const;

    QTableView* Table() const { return m_table; }

signals:
    // Shown or hidden: while shown the meter reads the attributes at every sample.
    void VisibilityChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SizeToTable();

    bool m_sizedToTable = false;
    InterfaceTableModel* m_model;
    QSortFilterProxyModel* m_sorted;
    QTableView* m_table;
    QPushButton* m_copyButton;
};
