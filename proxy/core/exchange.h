#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

#include "core/answer_head.h"
#include "core/body_framing.h"
#include "core/header_policy.h"
#include "core/rewrite_request.h"
#include "core/target_rules.h"

// Time limits, in milliseconds.
struct ExchangeTimeouts {
    qint64 connectMs = 30000;   // a server connection that is not up: 504
    qint64 idleMs = 120000;     // a browser connection with no request in progress
    qint64 headMs = 30000;      // a whole head, from its first byte: 408
    qint64 answerMs = 300000;   // a server's silence while a request is in progress: 504
    qint64 tunnelMs = 3600000;  // a tunnel or upgraded connection with no traffic either way
};

struct ExchangeSettings {
    // Read at every request head; null means the initial policy. Shared, so
    // that a request's note can keep the policy it met.
    std::shared_ptr<const CompiledPolicy> policy;
    TargetContext target;
    QList<int> connectPorts = {443};  // CONNECT goes to these ports only
    ExchangeTimeouts timeouts;
    bool notes = false;   // requests carry their head and the policy it met
    bool splice = false;  // the engine can carry out SpliceToBrowser
};

// One request as the browser sent it and as it went on, for the log and for
// anything that shows the proxy's work.
struct RequestNote {
    QByteArray method;
    QByteArray target;
    QByteArray host;
    int port = 0;
    bool forwarded = false;
    int status = 0;  // the proxy's own answer when not forwarded (400, 403, ...)
    QByteArray reason;
    QList<HeaderLineNote> lines;  // while the log takes header lines
    QList<QByteArray> added;
    // With ExchangeSettings::notes: the head as received and the policy it
    // met. Both are shared, not copied; RewriteRequest(head, *policy, true)
    // gives the lines and their fates again whenever someone looks, so a busy
    // proxy pays nothing per line for a watcher.
    QByteArray head;
    std::shared_ptr<const CompiledPolicy> policy;
};

struct AnswerNote {
    int status = 0;    // the server's status, or the proxy's own error page's
    qint64 bytes = 0;  // answer bytes sent to the browser, head included
    bool fromProxy = false;
};

// What the socket engine is to do, in order.
struct Action {
    enum class Kind {
        Resolve,          // look `host` up; answer with Exchange::onResolved or onResolveFailed
        Connect,          // connect the server side to `address`:`port`
        SendServer,       // queue `bytes` to the server
        SendBrowser,      // queue `bytes` to the browser
        SpliceToBrowser,  // move the server's next `length` bytes (-1: up to its end) to the
                          // browser without reading them; report them with onServerSpliced
        CloseServer,      // drop the server connection at once
        ShutdownServer,   // no more bytes go to the server (after what is queued)
        ShutdownBrowser,  // no more bytes go to the browser (after what is queued)
        EndBrowser,       // close the browser connection once what is queued has gone out
        NoteRequest,      // `request`
        NoteAnswer,       // `answer`
    };
    Kind kind;
    QByteArray bytes;
    QByteArray host;
    // Only Connect carries one: an empty address costs an allocation per action.
    std::optional<QHostAddress> address;
    int port = 0;
    qint64 length = 0;
    std::shared_ptr<RequestNote> request;
    AnswerNote answer;
};
using Actions = std::vector<Action>;

// One browser connection and the server connection it leads to, without any
// socket: the engine feeds it what happened (bytes, ends of streams, the
// clock) and carries out the actions it returns. Every rule about requests,
// answers, routing and time lives here, so that each can be tested by feeding
// bytes.
class Exchange {
public:
    // Bytes queued towards one side beyond which the other side is not read.
    static constexpr qint64 kHighWater = 512 * 1024;
    static constexpr qsizetype kMaxHead = 64 * 1024;
    // Answer bodies at least this long go through the splice path when the
    // engine has one.
    static constexpr qint64 kSpliceAfter = 256 * 1024;

    Exchange(const ExchangeSettings* settings, qint64 nowMs);

    void onBrowserData(const QByteArray& bytes, qint64 nowMs, Actions& out);
    void onBrowserEnd(qint64 nowMs, Actions& out);  // the browser will send no more
    void onResolved(const QList<QHostAddress>& addresses, qint64 nowMs, Actions& out);
    void onResolveFailed(const QByteArray& description, qint64 nowMs, Actions& out);
    void onServerConnected(qint64 nowMs, Actions& out);
    void onServerData(const QByteArray& bytes, qint64 nowMs, Actions& out);
    void onServerSpliced(qint64 bytes, qint64 nowMs, Actions& out);  // moved by SpliceToBrowser
    void onServerEnd(qint64 nowMs, Actions& out);  // orderly end of the server's bytes
    void onServerError(int number, const QByteArray& description, qint64 nowMs, Actions& out);
    void onTick(qint64 nowMs, Actions& out);  // time-outs

    // Back-pressure: whether the engine should read each side now, given what
    // waits to be sent to the other.
    bool wantsBrowserBytes(qint64 queuedToServer) const;
    bool wantsServerBytes(qint64 queuedToBrowser) const;
    bool splicing() const { return spliceLeft_ != 0; }
    // The engine could not carry out SpliceToBrowser: the bytes come as data.
    void onSpliceUnavailable() { spliceLeft_ = 0; }

    // For the slot rules: no request in progress (an unfinished head or a kept
    // connection between requests), and since when.
    bool yields() const;
    qint64 waitingSince() const { return waitingSince_; }
    bool finished() const { return phase_ == Phase::Finished; }
    // Ends an idle or unfinished-head connection that gives way to a new one.
    void evict(Actions& out);
    bool sawHeadBytes() const { return headStartMs_ >= 0; }

private:
    enum class Phase {
        Head,      // gathering a head (or waiting for one)
        Body,      // forwarding a request body
        Waiting,   // the request went out; further bytes wait in `pending_`
        Tunnel,    // bytes both ways, unchanged
        Finished,  // the browser connection is being ended; nothing more is read
    };
    enum class Server { None, Resolving, Connecting, Up };
    enum class Answer { None, Head, Body };

    void processPending(qint64 nowMs, Actions& out);
    void startRequest(const QByteArray& head, qint64 nowMs, Actions& out);
    void takeRequestBody(Actions& out);
    void maybeSplice(Actions& out);
    bool retryOnFreshConnection(Actions& out);
    void sendToServer(const QByteArray& bytes, Actions& out);
    void refuse(int status, const QByteArray& reason, Actions& out);
    void failAnswer(int status, int number, const QByteArray& reason, Actions& out);
    void answerHeadIn(qint64 nowMs, Actions& out);
    void answerBodyIn(const char* data, qsizetype n, qint64 nowMs, Actions& out);
    void finishAnswer(qint64 nowMs, Actions& out);
    void noteAnswer(Actions& out);
    void closeServer(Actions& out);
    void finish(Actions& out);
    void becomeTunnel(Actions& out);
    void connectFresh(qint64 nowMs, Actions& out);

    const ExchangeSettings* settings_;
    Phase phase_ = Phase::Head;
    QByteArray pending_;  // browser bytes not yet part of a forwarded request
    qsizetype scannedTo_ = 0;
    qint64 headStartMs_ = -1;
    qint64 waitingSince_ = 0;
    qint64 lastActivityMs_ = 0;
    bool browserEnded_ = false;

    // The request in progress.
    BodyFraming requestBody_;
    bool isHead_ = false;
    bool isUpgrade_ = false;
    bool isTunnel_ = false;
    bool keepBrowser_ = false;
    bool closeBrowserAfter_ = false;  // the answer's head told the browser so
    bool http11_ = false;
    QByteArray retryCopy_;  // the whole request, while it may be sent once more
    bool retryable_ = false;
    std::shared_ptr<RequestNote> note_;

    // The server connection.
    Server server_ = Server::None;
    QByteArray serverHost_;
    int serverPort_ = 0;
    bool serverReused_ = false;
    bool serverEnded_ = false;
    qint64 serverSinceMs_ = 0;  // connect start, or last server activity
    QByteArray toServer_;       // waits for the connection

    // The answer in progress.
    Answer answer_ = Answer::None;
    QByteArray answerHead_;
    qsizetype answerScanned_ = 0;
    AnswerHead answerInfo_;
    BodyFraming answerBody_;
    qint64 answerBytes_ = 0;
    qint64 spliceLeft_ = 0;  // bytes the engine moves itself (-1: until the server ends)
};
