/*
 * Keeps a table model of proxied requests fed from the server's note sink. The constructor
 * installs a lambda that queues each request or answer note as an Arrival and starts a single-shot
 * timer. When the timer fires, takeArrivals drains that queue into the RequestHistory and
 * announces the removed, inserted and changed rows once for the whole batch. setPaused and clear
 * drain the queue first, so notes that came before the call are handled under the old state.
 * detach, also run by the destructor, removes the sink and discards whatever is still queued.
 */
#include "window/request_table_model.h"

#include <QDateTime>
#include <QLocale>

#include "core/byte_text.h"

RequestTableModel::RequestTableModel(ProxyServer& server, QObject* parent, qsizetype capacity)
    : QAbstractTableModel(parent), server_(&server), history_(capacity) {
    batch_.setSingleShot(true);
    batch_.setInterval(kBatchMs);
    connect(&batch_, &QTimer::timeout, this, &RequestTableModel::takeArrivals);
    // The timer is started only when it is idle, so the batch is taken kBatchMs after the first
    // note of a quiet spell; later notes do not push it back.
    server.setNoteSink([this](int slot, const QString& client, const Action& note) {
        Arrival arrival;
        arrival.slot = slot;
        if (note.kind == Action::Kind::NoteRequest) {
            // A request note that carries no request is dropped: it adds no row and is not queued
            // at all.
            if (!note.request)
                return;
            arrival.isRequest = true;
            // Paused, only the slot counts: nothing is shown, so nothing is built.
            if (!history_.paused())
                arrival.request = RequestHistory::MakeEntry(QDateTime::currentMSecsSinceEpoch(),
                                                            client, *note.request);
        } else {
            // Answers are queued even while paused; takeArrivals learns from addAnswer's returned
            // row whether any row in the table took it.
            arrival.answer = note.answer;
        }
        arrivals_.push_back(std::move(arrival));
        if (!batch_.isActive())
            batch_.start();
    });
}

RequestTableModel::~RequestTableModel() {
    detach();
}

void RequestTableModel::detach() {
    // The server may have gone first when the whole window is torn down.
    if (server_)
        server_->setNoteSink({});
    server_ = nullptr;
    // Stopping the timer and clearing the queue means notes that arrived before detach never reach
    // the table; rows already taken stay.
    batch_.stop();
    arrivals_.clear();
}

int RequestTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(history_.size());
}

int RequestTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RequestTableModel::data(const QModelIndex& index, int role) const {
    // A row at or past the history's size gives an empty value rather than reading past the end.
    if (!index.isValid() || index.row() >= history_.size())
        return {};
    const RequestEntry& e = history_.at(index.row());
    if (role == Qt::TextAlignmentRole && (index.column() == Status || index.column() == Size))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // The tooltip gives a refusal reason first; an answer the proxy made itself comes second, and
    // a forwarded, server-answered request gets none.
    if (role == Qt::ToolTipRole && index.column() == Status && e.answered) {
        if (!e.forwarded && !e.reason.isEmpty())
            return tr("Refused by the proxy: %1").arg(FromByteText(e.reason));
        if (e.answerFromProxy)
            return tr("Answered by the proxy itself");
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
        case Time:
            return QDateTime::fromMSecsSinceEpoch(e.timeMs).toString(QStringLiteral("HH:mm:ss"));
        case Client:
            return e.client;
        case Method:
            return FromByteText(e.methodText());
        case Host:
            return HostText(e);
        case Path:
            return FromByteText(e.path());
        case Status:
            // Status and Size stay blank until the answer arrives; takeArrivals then reports those
            // cells as changed.
            return e.answered ? QString::number(e.status) : QString();
        case Size:
            return e.answered ? QLocale().formattedDataSize(e.bytes) : QString();
        default:
            return {};
    }
}

QVariant RequestTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
        case Time:
            return tr("Time");
        case Client:
            return tr("Client");
        case Method:
            return tr("Method");
        case Host:
            return tr("Host");
        case Path:
            return tr("Path");
        case Status:
            return tr("Status");
        case Size:
            return tr("Size");
        default:
            return {};
    }
}

void RequestTableModel::setPaused(bool paused) {
    // What came before the click is taken as it would have been.
    takeArrivals();
    history_.setPaused(paused);
    emit arrivalsTaken();
}

void RequestTableModel::clear() {
    // Queued arrivals are taken first so none are left to land in the emptied table after the
    // reset.
    takeArrivals();
    beginResetModel();
    history_.clear();
    endResetModel();
    emit arrivalsTaken();
}

void RequestTableModel::takeArrivals() {
    batch_.stop();
    if (arrivals_.empty())
        return;
    std::vector<Arrival> batch;
    batch.swap(arrivals_);
    // The next batch is likely as large: it need not grow step by step.
    arrivals_.reserve(batch.size());

    // The rows this batch adds and the oldest rows they push out, announced
    // once for the batch rather than once a row.
    qsizetype added = 0;
    // While paused, added stays 0, so the batch removes and inserts no rows.
    if (!history_.paused())
        for (const Arrival& a : batch)
            added += a.isRequest ? 1 : 0;
    const qsizetype capacity = history_.capacity();
    const qsizetype before = history_.size();
    // With capacity 1000, 990 rows and 30 new requests, drop = min(990, max(0, 20)) = 20: rows 0
    // to 19 go, and the 30 new ones are then inserted at 970 to 999.
    const qsizetype drop = qMin(before, qMax<qsizetype>(0, before + added - capacity));
    if (drop > 0) {
        beginRemoveRows({}, 0, static_cast<int>(drop - 1));
        history_.dropOldest(drop);
        endRemoveRows();
    }
    const qsizetype first = history_.size();
    const qsizetype shown = qMin(added, capacity);
    if (shown > 0)
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + shown - 1));
    // firstChanged becomes the lowest existing row whose answer came in this batch. Rows at first
    // or later are new and already covered by the insert, so only Status to Size of the older rows
    // are reported.
    qsizetype firstChanged = first;
    for (Arrival& a : batch) {
        if (a.isRequest) {
            history_.addRequest(a.slot, std::move(a.request));
        } else {
            const qsizetype row = history_.addAnswer(a.slot, a.answer);
            if (row >= 0 && row < firstChanged)
                firstChanged = row;
        }
    }
    if (shown > 0)
        endInsertRows();
    if (firstChanged < first)
        emit dataChanged(index(static_cast<int>(firstChanged), Status),
                         index(static_cast<int>(first - 1), Size));
    // This signal fires only when the queue was not empty; setPaused and clear emit it themselves.
    emit arrivalsTaken();
}
