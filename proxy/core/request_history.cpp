/*
 * Keeps the requests a view shows in a bounded deque and pairs each answer with its request
 * through serial numbers. The front entry has serial firstSerial_, so row i has firstSerial_ + i,
 * and dropping from the front only advances firstSerial_ instead of renumbering. awaiting_ maps a
 * connection slot to the serial of its unanswered request, which addAnswer turns back into a row
 * or discards when that row is gone. Display text (host, path, header lines) is worked out on
 * demand from the raw bytes each entry holds.
 */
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
    // An IPv6 literal holds colons, so it is bracketed before a port is added: "::1" with 8080
    // shows "[::1]:8080".
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const bool tunnel = entry.method == "CONNECT";
    // CONNECT always shows its port; other requests leave out 80, so host "a" shows as "a" with
    // port 80 and "a:8080" with 8080.
    if (entry.port > 0 && (tunnel || entry.port != 80))
        host += QLatin1Char(':') + QString::number(entry.port);
    return host;
}

RequestHistory::RequestHistory(qsizetype capacity) : capacity_(qMax<qsizetype>(1, capacity)) {}

QByteArray RequestEntry::path() const {
    return PathOf(method, target);
}

QByteArray RequestEntry::methodText() const {
    return RequestLog::Escaped(method);
}

RequestEntry::Lines RequestEntry::lines() const {
    Lines out;
    if (!hasLines())
        return out;
    // RewriteRequest depends on nothing but these two: this is what happened.
    const RewriteResult r = RewriteRequest(head, *policy, true);
    out.lines.reserve(r.lines.size());
    for (const HeaderLineNote& line : r.lines) {
        // A replace list may put a credential in: the forwarded line is checked too.
        const QByteArray received =
            RequestLog::Escaped(RequestLog::MaskedHeaderLine(line.received));
        const QByteArray forwarded =
            line.forwarded.isEmpty()
                ? QByteArray()
                : RequestLog::Escaped(RequestLog::MaskedHeaderLine(line.forwarded));
        out.lines.append({received, line.fate, forwarded});
    }
    out.added.reserve(r.added.size());
    for (const QByteArray& line : r.added)
        out.added.append(RequestLog::Escaped(RequestLog::MaskedHeaderLine(line)));
    return out;
}

RequestEntry RequestHistory::MakeEntry(qint64 timeMs, const QString& client,
                                       const RequestNote& note) {
    RequestEntry entry;
    entry.timeMs = timeMs;
    entry.client = client;
    entry.method = note.method;
    entry.target = note.target;
    entry.host = note.host;
    entry.port = note.port;
    entry.forwarded = note.forwarded;
    entry.reason = note.reason;
    entry.head = note.head;
    entry.policy = note.policy;
    return entry;
}

void RequestHistory::addRequest(int slot, RequestEntry entry) {
    if (paused_) {
        // Its answer must not land on an older row of the same slot.
        awaiting_.remove(slot);
        ++skipped_;
        return;
    }
    // With 5000 kept and capacity 5000, 5000 - 5000 + 1 = 1 entry goes, leaving room for exactly
    // this one.
    if (size() >= capacity_)
        dropOldest(size() - capacity_ + 1);
    entries_.push_back(std::move(entry));
    // A later request on the same slot overwrites the earlier serial, so an answer pairs with the
    // latest request of its slot.
    awaiting_.insert(slot, firstSerial_ + entries_.size() - 1);
}

qsizetype RequestHistory::addAnswer(int slot, const AnswerNote& answer) {
    const auto it = awaiting_.constFind(slot);
    if (it == awaiting_.constEnd())
        return -1;
    const quint64 serial = *it;
    awaiting_.erase(it);
    // The row may have been pushed out or cleared since; serial is compared with firstSerial_
    // before the unsigned subtraction.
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
    // The count restarts only when a pause begins; pausing again while paused keeps counting.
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
