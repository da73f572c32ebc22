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

QByteArray Shown(const QByteArray& line) {
    return RequestLog::Escaped(RequestLog::MaskedHeaderLine(line));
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
    out.reserve(lineSpans.size());
    for (const LineSpan& s : lineSpans)
        out.append({lineText.mid(s.receivedAt, s.receivedLength), s.fate,
                    lineText.mid(s.forwardedAt, s.forwardedLength)});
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
    if (!note.lines.isEmpty()) {
        qsizetype length = 0;
        for (const HeaderLineNote& line : note.lines)
            length += line.received.size() + line.forwarded.size();
        entry.lineText.reserve(length + 16);
        entry.lineSpans.reserve(note.lines.size());
    }
    for (const HeaderLineNote& line : note.lines) {
        RequestEntry::LineSpan span{line.fate, entry.lineText.size(), 0, 0, 0};
        entry.lineText += Shown(line.received);
        span.receivedLength = entry.lineText.size() - span.receivedAt;
        // Most lines go on as they came: kept once.
        if (line.forwarded.constData() == line.received.constData() ||
            line.forwarded == line.received) {
            span.forwardedAt = span.receivedAt;
            span.forwardedLength = line.forwarded.isEmpty() ? 0 : span.receivedLength;
        } else {
            span.forwardedAt = entry.lineText.size();
            entry.lineText += Shown(line.forwarded);
            span.forwardedLength = entry.lineText.size() - span.forwardedAt;
        }
        entry.lineSpans.append(span);
    }
    entry.added.reserve(note.added.size());
    for (const QByteArray& line : note.added)
        entry.added.append(Shown(line));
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
