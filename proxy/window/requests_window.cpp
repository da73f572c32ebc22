/*
 * Builds the requests window: a table over a RequestTableModel it owns and, under a splitter, a
 * tree of the selected request's header lines, each with its fate marked and coloured. The model's
 * arrivalsTaken signal updates the count label. Its insert signals keep the view on the newest row
 * when it was already at the bottom. A change of current row or a model reset rebuilds the lines
 * tree. Closing detaches the model from the server at once, and WA_DeleteOnClose then deletes the
 * window and the model with it.
 */
#include "window/requests_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/byte_text.h"
#include "core/proxy_server.h"
#include "window/request_table_model.h"

namespace {

// Column indices of the lines tree, in the order of the header labels set in the constructor;
// Paint loops over them from MarkColumn to ForwardedColumn.
enum LineColumn { MarkColumn, ReceivedColumn, ForwardedColumn };

// How a line is painted. Added is used only for lines the policy added, which have no LineFate of
// their own.
enum class Change { None, Dropped, Changed, Added };

struct Mark {
    QString text;
    Change change;
};

// Kept gets no text and no colour. Replaced and rewritten lines count as Changed; removed,
// not-allowed and hop-by-hop lines count as Dropped. The return after the switch covers a value
// outside the listed cases.
Mark MarkFor(LineFate fate) {
    switch (fate) {
        case LineFate::Kept:
            return {QString(), Change::None};
        case LineFate::Replaced:
            return {QStringLiteral("replaced"), Change::Changed};
        case LineFate::Rewritten:
            return {QStringLiteral("rewritten"), Change::Changed};
        case LineFate::Removed:
            return {QStringLiteral("removed"), Change::Dropped};
        case LineFate::NotAllowed:
            return {QStringLiteral("not allowed"), Change::Dropped};
        case LineFate::HopByHop:
            return {QStringLiteral("connection only"), Change::Dropped};
    }
    return {QString(), Change::None};
}

// Each kind of change in a colour of the palette, so that a dark or
// high-contrast theme keeps the marks readable; the mark's text says the same.
void Paint(QTreeWidgetItem* item, Change change, const QPalette& palette) {
    QBrush brush;
    switch (change) {
        case Change::None:
            return;
        case Change::Dropped: {
            // Dimmed, halfway between the text and its background: a theme
            // that leaves the placeholder colour at its light default would
            // make these lines vanish on a dark background.
            const QColor text = palette.color(QPalette::Text);
            const QColor base = palette.color(QPalette::Base);
            // Black text on a white base gives (127, 127, 127), a grey that stays visible
            // whichever way round the theme puts them.
            brush = QColor((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                           (text.blue() + base.blue()) / 2);
            break;
        }
        case Change::Changed:
            brush = palette.brush(QPalette::Link);
            break;
        case Change::Added:
            brush = palette.brush(QPalette::LinkVisited);
            break;
    }
    for (int column = MarkColumn; column <= ForwardedColumn; ++column)
        item->setForeground(column, brush);
    // The strike-out is set to false for the other kinds, so only dropped lines are struck through
    // in the received column.
    QFont font = item->font(ReceivedColumn);
    font.setStrikeOut(change == Change::Dropped);
    item->setFont(ReceivedColumn, font);
    // The mark column is bold for every change except None, which returned above.
    QFont markFont = item->font(MarkColumn);
    markFont.setBold(true);
    item->setFont(MarkColumn, markFont);
}

}  // namespace

RequestsWindow::RequestsWindow(ProxyServer& server, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("RequestsWindow"));
    setWindowTitle(tr("Requests"));
    // After a close the window deletes itself; a QPointer to it, like the one in ProxyWindow, then
    // reads null.
    setAttribute(Qt::WA_DeleteOnClose);
    // Creating the model installs its note sink on the server. As a child of the window, the model
    // is deleted with it.
    model_ = new RequestTableModel(server, this);

    pauseButton = new QPushButton(tr("&Pause"), this);
    pauseButton->setObjectName(QStringLiteral("pauseButton"));
    pauseButton->setCheckable(true);
    pauseButton->setToolTip(tr("Stop adding requests to the list while you read it."));
    clearButton = new QPushButton(tr("C&lear"), this);
    clearButton->setObjectName(QStringLiteral("clearButton"));
    clearButton->setToolTip(tr("Empty the list."));
    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("countLabel"));

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("requestTable"));
    table->setModel(model_);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Rows of one height let the view skip measuring each of thousands.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Six pixels of padding above the font height give every row the same fixed size.
    table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(false);
    table->horizontalHeader()->setSectionResizeMode(RequestTableModel::Path, QHeaderView::Stretch);
    // Widths are multiples of a digit's advance, so they scale with the font; 10 digits hold an
    // "HH:mm:ss" time with margin.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    table->setColumnWidth(RequestTableModel::Time, digit * 10);
    table->setColumnWidth(RequestTableModel::Client, digit * 16);
    table->setColumnWidth(RequestTableModel::Method, digit * 9);
    table->setColumnWidth(RequestTableModel::Host, digit * 24);
    table->setColumnWidth(RequestTableModel::Status, digit * 7);
    table->setColumnWidth(RequestTableModel::Size, digit * 11);

    detailTitle = new QLabel(this);
    detailTitle->setObjectName(QStringLiteral("detailTitle"));
    detailTitle->setTextFormat(Qt::PlainText);
    detailTitle->setWordWrap(true);
    lines = new QTreeWidget(this);
    lines->setObjectName(QStringLiteral("headerLines"));
    lines->setRootIsDecorated(false);
    lines->setUniformRowHeights(true);
    lines->setHeaderLabels({tr("Change"), tr("As received"), tr("As forwarded")});
    lines->setColumnWidth(MarkColumn, digit * 16);
    lines->setColumnWidth(ReceivedColumn, digit * 44);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pauseButton);
    buttons->addWidget(clearButton);
    buttons->addWidget(countLabel, 1);
    auto* detail = new QWidget(this);
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->addWidget(detailTitle);
    detailColumn->addWidget(lines);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table);
    split->addWidget(detail);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* column = new QVBoxLayout(this);
    column->addLayout(buttons);
    column->addWidget(split);
    resize(digit * 120, fontMetrics().height() * 36);

    // toggled passes the button's checked state straight to setPaused, so the button and the pause
    // stay in step.
    connect(pauseButton, &QPushButton::toggled, model_, &RequestTableModel::setPaused);
    connect(clearButton, &QPushButton::clicked, model_, &RequestTableModel::clear);
    connect(model_, &RequestTableModel::arrivalsTaken, this, &RequestsWindow::refreshCount);
    // The newest request stays in sight unless the user has scrolled up to read.
    connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        const QScrollBar* bar = table->verticalScrollBar();
        // This is checked before the insert, because afterwards the maximum has grown and the test
        // would fail; an empty table has maximum 0 and so follows.
        followBottom_ = bar->value() >= bar->maximum();
    });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (followBottom_)
            table->scrollToBottom();
    });
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &RequestsWindow::showLines);
    // showLines reads the selection model's current index rather than the signal's arguments.
    // After a reset the selection model has no current row, so the placeholder text shows.
    connect(model_, &QAbstractItemModel::modelReset, this, &RequestsWindow::showLines);
    // The count and the lines tree are filled once here, since neither signal has fired yet.
    refreshCount();
    showLines();
}

void RequestsWindow::refreshCount() {
    const RequestHistory& history = model_->history();
    const auto requests = [](qint64 n) {
        // Exactly one gets the singular form; zero and every other count use the plural.
        return n == 1 ? tr("1 request") : tr("%1 requests").arg(n);
    };
    // While paused, the label shows the history's count of skipped requests instead of its row
    // count.
    if (history.paused())
        countLabel->setText(tr("Paused: %1 not added").arg(requests(history.skipped())));
    else
        countLabel->setText(requests(history.size()));
}

void RequestsWindow::showLines() {
    lines->clear();
    const QModelIndex current = table->selectionModel()->currentIndex();
    if (!current.isValid()) {
        detailTitle->setText(tr("Select a request to see its header lines."));
        return;
    }
    // The row is valid because the current index was checked just above; the entry is read
    // straight from the model's history.
    const RequestEntry& e = model_->entry(current.row());
    QString title =
        FromByteText(e.methodText()) + QLatin1Char(' ') + HostText(e) + FromByteText(e.path());
    if (!e.forwarded && !e.reason.isEmpty())
        title += QStringLiteral(" \u2014 ") + tr("refused: %1").arg(FromByteText(e.reason));
    const RequestEntry::Lines shown = e.lines();
    // An empty lines list with nothing added is said in the title, so the empty tree is not taken
    // for a display fault.
    if (shown.lines.isEmpty() && shown.added.isEmpty())
        title += QStringLiteral(" \u2014 ") + tr("no header lines were kept for this request");
    detailTitle->setText(title);

    // Colours come from the tree's own palette; changeEvent reruns showLines when that palette
    // changes.
    const QPalette& palette = lines->palette();
    QList<QTreeWidgetItem*> items;
    for (const HeaderLineNote& line : shown.lines) {
        const Mark mark = MarkFor(line.fate);
        auto* item = new QTreeWidgetItem(
            {mark.text, FromByteText(line.received), FromByteText(line.forwarded)});
        Paint(item, mark.change, palette);
        items.append(item);
    }
    // Added lines have no received text: the received column stays blank and the forwarded column
    // holds the line.
    for (const QByteArray& line : shown.added) {
        auto* item = new QTreeWidgetItem({QStringLiteral("added"), QString(), FromByteText(line)});
        Paint(item, Change::Added, palette);
        items.append(item);
    }
    // The items are added in one call rather than one at a time.
    lines->addTopLevelItems(items);
}

void RequestsWindow::closeEvent(QCloseEvent* event) {
    // The proxy stops gathering lines now, not when the deferred delete comes.
    model_->detach();
    QWidget::closeEvent(event);
}

void RequestsWindow::changeEvent(QEvent* event) {
    // The base handler runs first; the lines are then rebuilt with the new palette's colours.
    QWidget::changeEvent(event);
    // The marks' colours follow a palette change.
    if (event->type() == QEvent::PaletteChange)
        showLines();
}
