#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <deque>

#include "core/exchange.h"

// One request as a view of the proxy's work shows it. An entry only shares
// what the request's note holds: what is shown is worked out when it is read
// (a busy proxy makes thousands of entries a second, and a view shows a few
// dozen rows), with query values and credential values hidden and control
// bytes escaped as in the log.
struct RequestEntry {
    qint64 timeMs = 0;  // since the epoch, when the request's head was read
    QString client;     // the browser's address
    QByteArray method;  // as received: methodText() to show
    QByteArray target;  // as received: path() to show
    QByteArray host;
    int port = 0;
    bool forwarded = false;
    QByteArray reason;  // why the proxy refused it, when it did
    bool answered = false;
    int status = 0;
    qint64 bytes = 0;
    bool answerFromProxy = false;

    // The received header lines, each with what became of it, and the lines
    // the policy added; credential values hidden, control bytes escaped.
    struct Lines {
        QList<HeaderLineNote> lines;
        QList<QByteArray> added;
    };
    Lines lines() const;
    // The path and query as the server gets them, query values hidden; empty
    // for CONNECT, whose target is host and port.
    QByteArray path() const;
    QByteArray methodText() const;
    bool hasLines() const { return policy && !head.isEmpty(); }

    // Shared with the request's note, not copied.
    QByteArray head;
    std::shared_ptr<const CompiledPolicy> policy;
};

// "host" or "host:port", as the request named its server; an IPv6 address is
// bracketed. The default port of the request's kind is left out.
QString HostText(const RequestEntry& entry);

// The requests the proxy saw, oldest first, at most `capacity` of them: each
// new one beyond that pushes the oldest out. Answers are paired with the
// request in progress on the same connection slot; an answer whose request is
// no longer kept (pushed out, cleared, skipped while paused) is dropped.
class RequestHistory {
public:
    static constexpr qsizetype kDefaultCapacity = 5000;

    explicit RequestHistory(qsizetype capacity = kDefaultCapacity);

    // The entry for a request as it was noted, with its values hidden. Made
    // as the note comes, so that the note's lines are released at once.
    static RequestEntry MakeEntry(qint64 timeMs, const QString& client, const RequestNote& note);

    void addRequest(int slot, RequestEntry entry);
    void addRequest(int slot, qint64 timeMs, const QString& client, const RequestNote& note) {
        addRequest(slot, MakeEntry(timeMs, client, note));
    }
    // The row whose answer this is, or -1 when none is kept.
    qsizetype addAnswer(int slot, const AnswerNote& answer);

    // Paused, new requests are counted and not kept; answers still reach the
    // rows that are kept.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    qint64 skipped() const { return skipped_; }  // since the last pause began

    void dropOldest(qsizetype count);
    void clear();

    qsizetype size() const { return static_cast<qsizetype>(entries_.size()); }
    qsizetype capacity() const { return capacity_; }
    const RequestEntry& at(qsizetype row) const { return entries_[static_cast<size_t>(row)]; }

private:
    qsizetype capacity_;
    std::deque<RequestEntry> entries_;
    quint64 firstSerial_ = 0;       // the serial number of entries_.front()
    QHash<int, quint64> awaiting_;  // slot -> serial of its request that waits for an answer
    bool paused_ = false;
    qint64 skipped_ = 0;
};
