/*
 * Shows interface rows in a top-level window and copies them as tab-separated text. SetInterfaces
 * feeds an InterfaceTableModel, a sort proxy sits in front of it and the view shows the proxy, so
 * the row numbers used for copying are the proxy's, in displayed order. The Copy button and the
 * platform's copy keys in the table both go through TableText. The first fill while on screen
 * sizes the window to the table once, and showing or hiding emits VisibilityChanged.
 */
#include "interface_details_window.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "interface_table_model.h"

// Every part has this window as parent and is deleted with it; the Qt::Window flag keeps it a
// separate window even when given a parent.
InterfaceDetailsWindow::InterfaceDetailsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_model(new InterfaceTableModel(this)),
      m_sorted(new QSortFilterProxyModel(this)),
      m_table(new QTableView(this)),
      m_copyButton(new QPushButton(QStringLiteral("&Copy"), this)) {
    setObjectName(QStringLiteral("interfaceDetailsWindow"));
    setWindowTitle(QStringLiteral("Corvane - Interface Details"));
    m_sorted->setSourceModel(m_model);
    // Sorting asks the model for SortRole values instead of the displayed text.
    m_sorted->setSortRole(InterfaceTableModel::SortRole);
    m_table->setObjectName(QStringLiteral("interfaceTable"));
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    // Enabling sorting sorts at once by the header's indicator column, so the no-sort call must
    // come after it.
    m_table->sortByColumn(-1, Qt::AscendingOrder);  // the kernel's order until a header is clicked
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(false);

    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_copyButton->setToolTip(
        QStringLiteral("Copy the selected rows, or the whole table, as tab-separated text"));
    connect(m_copyButton, &QPushButton::clicked, this, &InterfaceDetailsWindow::CopyToClipboard);
    // Ctrl+C in the table copies whole rows, not the one cell the table
    // itself would copy.
    m_table->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_copyButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    resize(980, 260);
}

// Sizing waits for a fill while visible, so filling a hidden window does not use up the one-time
// sizing; once done, m_sizedToTable stops any later resize over the user's.
void InterfaceDetailsWindow::SetInterfaces(const CInterfaces& interfaces) {
    m_model->SetInterfaces(interfaces);
    if (!m_sizedToTable && isVisible())
        SizeToTable();
}

void InterfaceDetailsWindow::SizeToTable() {
    // Once, at the first filling on screen: wide enough for every column and
    // tall enough for every row, within the screen; later the user's size stays.
    m_sizedToTable = true;
    const QRect screen =
        this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QMargins margins = layout()->contentsMargins();
    const int frame = 2 * m_table->frameWidth();
    const int wanted = m_table->horizontalHeader()->length() + frame + margins.left() +
                       margins.right() + m_table->verticalScrollBar()->sizeHint().width();
    const int tall =
        m_table->horizontalHeader()->height() +
        m_table->verticalHeader()->defaultSectionSize() * std::max(1, m_model->rowCount()) + frame +
        m_table->horizontalScrollBar()->sizeHint().height() + margins.top() + margins.bottom() +
        layout()->spacing() + m_copyButton->sizeHint().height();
    // At least one row is counted, so an empty table still leaves room for a row. Without a screen
    // a 1024 by 768 area is assumed, so a 1200-pixel table comes out 984 wide and the height stops
    // at 512.
    resize(std::min(wanted, screen.width() - 40), std::min(tall, screen.height() * 2 / 3));
}

QString InterfaceDetailsWindow::TableText() const {
    QList<int> rows;
    // With row-wise selection each selected row is fully selected, which selectedRows needs to
    // list it; with no selection every row is copied.
    if (const QItemSelectionModel* selection = m_table->selectionModel())
        for (const QModelIndex& index : selection->selectedRows())
            rows.append(index.row());
    if (rows.isEmpty())
        for (int row = 0; row < m_sorted->rowCount(); ++row)
            rows.append(row);
    // Selection order follows the clicks; sorting puts the lines in displayed order, so rows 3
    // then 1 come out as 1 then 3.
    std::sort(rows.begin(), rows.end());

    QStringList lines;
    QStringList cells;
    // The first line holds the column titles, with line breaks in a title turned into spaces so
    // each stays one cell.
    for (int column = 0; column < m_sorted->columnCount(); ++column)
        cells.append(m_sorted->headerData(column, Qt::Horizontal)
                         .toString()
                         .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    lines.append(cells.join(QLatin1Char('\t')));
    for (int row : rows) {
        cells.clear();
        for (int column = 0; column < m_sorted->columnCount(); ++column) {
            // A description is the administrator's free text: tabs and line
            // ends in it would shift the columns of whatever it is pasted into.
            QString cell = m_sorted->index(row, column).data().toString();
            cell.replace(QLatin1Char('\t'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
            cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
            cells.append(cell);
        }
        lines.append(cells.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void InterfaceDetailsWindow::CopyToClipboard() const {
    QApplication::clipboard()->setText(TableText());
}

bool InterfaceDetailsWindow::eventFilter(QObject* watched, QEvent* event) {
    // Accepting the ShortcutOverride keeps the copy key from being taken as a shortcut, so it
    // arrives as a KeyPress; only the KeyPress copies, so one press copies once.
    if (watched == m_table &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        if (event->type() == QEvent::KeyPress)
            CopyToClipboard();
        event->accept();
        // Returning true keeps the table from running its own single-cell copy.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void InterfaceDetailsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Headers take a type of their own from the desktop theme; the window's
    // type is meant for the whole table.
    if (event->type() == QEvent::FontChange)
        m_table->horizontalHeader()->setFont(font());
}

void InterfaceDetailsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit VisibilityChanged(true);
}

void InterfaceDetailsWindow::hideEvent(QHideEvent* event) {
    // Closing a window hides it, so closing also emits false.
    QWidget::hideEvent(event);
    emit VisibilityChanged(false);
}
