#include "core/request_history.h"

#include "core/byte_text.h"
#include "core/hidden_target.h"
#include "core/request_log.h"

namespace {

// The path and query of a target: an absolute URL loses its scheme and
// authority (the host has a column of its own), as on the way to the server.
QByteArray PathOf(const QByteArray& method, const QByteArray& target) {
    if (method == "CONNECT")
        return {};
    const qsizetype schemeEnd = target.indexOf("://");
    if (schemeEnd <= 0 || target.startsWith('/'))
        return HiddenTarget(target);
    qsizetype pathAt = schemeEnd + 3;
    while (pathAt < target.size() && target[pathAt] != '/' && target[pathAt] != '?' &&
           target[pathAt] != '#')
        ++pathAt;
    QByteArray path = target.mid(pathAt);
    if (!path.startsWith('/'))
        path.prepend('/');
    return HiddenTarget(path);
}

}  // namespace

QString HostText(const RequestEntry& entry) {
    if (entry.host.isEmpty())
        return {};
    QString host = FromByteText(RequestLog::Escaped(entry.host));
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const bool tunnel = entry.method == "CONNECT";
    if (entry.port > 0 && (tunnel || entry.port != 80))
        host += QLatin1Char(':') + QString::number(entry.port);
    return host;
}

RequestHistory::RequestHistory(qsizetype capacity) : capacity_(qMax<qsizetype>(1, capacity)) {}

QList<HeaderLineNote> RequestEntry::lines() const {
    QList<HeaderLineNote> out;
    out.reserve(maskedLines.size());
    for (const HeaderLineNote& line : maskedLines)
        out.append(
            {RequestLog::Escaped(line.received), line.fate, RequestLog::Escaped(line.forwarded)});
    return out;
}

RequestEntry RequestHistory::MakeEntry(qint64 timeMs, const QString& client,
                                       const RequestNote& note) {
    RequestEntry entry;
    entry.timeMs = timeMs;
    entry.client = client;
    entry.method = RequestLog::Escaped(note.method);
    entry.host = note.host;
    entry.port = note.port;
    entry.path = PathOf(note.method, note.target);
    entry.forwarded = note.forwarded;
    entry.reason = note.reason;
    entry.maskedLines = note.lines;
    for (qsizetype i = 0; i < note.lines.size(); ++i) {
        const HeaderLineNote& line = note.lines[i];
        const QByteArray received = RequestLog::MaskedHeaderLine(line.received);
        // A replace list may put a credential in: a forwarded line of its own is
        // checked too; one shared with the received line goes with it.
        const bool shared = line.forwarded.constData() == line.received.constData();
        const QByteArray forwarded = shared ? (line.forwarded.isEmpty() ? line.forwarded : received)
                                            : RequestLog::MaskedHeaderLine(line.forwarded);
        if (received.constData() != line.received.constData() ||
            forwarded.constData() != line.forwarded.constData())
            entry.maskedLines[i] = {received, line.fate, forwarded};
    }
    entry.added.reserve(note.added.size());
    for (const QByteArray& line : note.added)
        entry.added.append(RequestLog::Escaped(RequestLog::MaskedHeaderLine(line)));
    return entry;
}

void RequestHistory::addRequest(int slot, RequestEntry entry) {
    if (paused_) {
        // Its answer must not land on an older row of the same slot.
        awaiting_.remove(slot);
        ++skipped_;
        return;
    }
    if (size() >= capacity_)
        dropOldest(size() - capacity_ + 1);
    entries_.push_back(std::move(entry));
    awaiting_.insert(slot, firstSerial_ + entries_.size() - 1);
}

qsizetype RequestHistory::addAnswer(int slot, const AnswerNote& answer) {
    const auto it = awaiting_.constFind(slot);
    if (it == awaiting_.constEnd())
        return -1;
    const quint64 serial = *it;
    awaiting_.erase(it);
    if (serial < firstSerial_ || serial - firstSerial_ >= entries_.size())
        return -1;
    const auto row = static_cast<qsizetype>(serial - firstSerial_);
    RequestEntry& entry = entries_[static_cast<size_t>(row)];
    entry.answered = true;
    entry.status = answer.status;
    entry.bytes = answer.bytes;
    entry.answerFromProxy = answer.fromProxy;
    return row;
}

void RequestHistory::setPaused(bool paused) {
    if (paused && !paused_)
        skipped_ = 0;
    paused_ = paused;
}

void RequestHistory::dropOldest(qsizetype count) {
    count = qBound<qsizetype>(0, count, size());
    entries_.erase(entries_.begin(), entries_.begin() + count);
    firstSerial_ += static_cast<quint64>(count);
}

void RequestHistory::clear() {
    dropOldest(size());
}
