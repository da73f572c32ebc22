/*
 * Runs one browser connection, and the server connection its requests lead to, as an event-driven
 * state machine that performs no I/O itself. Each on-method receives an event with the current
 * time and appends Actions (send, resolve, connect, close, splice, notes) for the caller to carry
 * out. phase_ moves through Head, Body and Waiting, then back to Head for the next request or on
 * into Tunnel or Finished; server_ moves through None, Resolving, Connecting and Up. Bytes meant
 * for a server that is not Up yet wait in toServer_, and pipelined browser bytes wait in pending_
 * until the current answer is finished.
 */
#include "core/exchange.h"

#include "core/error_page.h"
#include "core/head_intake.h"

namespace {

const QByteArray kTunnelEstablished =
    QByteArrayLiteral("HTTP/1.1 200 Connection established\r\n\r\n");
// Caps the request copy kept for a retry; a body that would push the copy past this limit turns
// retrying off instead.
constexpr qsizetype kMaxRetryCopy = 64 * 1024;

Action Make(Action::Kind kind, QByteArray bytes = {}) {
    Action a{kind, std::move(bytes), {}, {}, 0, 0, {}, {}};
    return a;
}

// Lists the methods that may be sent a second time after a kept connection fails, so a POST is
// never retried. The comparison is case-sensitive, so "get" does not count.
bool Idempotent(const QByteArray& method) {
    return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "PUT" ||
           method == "DELETE" || method == "TRACE";
}

}  // namespace

Exchange::Exchange(const ExchangeSettings* settings, qint64 nowMs)
    : settings_(settings), waitingSince_(nowMs), lastActivityMs_(nowMs) {}

// ---- browser side -------------------------------------------------------

void Exchange::onBrowserData(const QByteArray& bytes, qint64 nowMs, Actions& out) {
    lastActivityMs_ = nowMs;
    if (bytes.isEmpty())
        return;
    switch (phase_) {
        case Phase::Finished:
            return;  // the connection is being ended: nothing more is read
        case Phase::Tunnel:
            sendToServer(bytes, out);
            return;
        case Phase::Body:
            pending_.append(bytes);
            takeRequestBody(out);
            return;
        case Phase::Waiting:
            pending_.append(bytes);  // the next request waits for this answer
            return;
        case Phase::Head:
            if (headStartMs_ < 0)
                headStartMs_ = nowMs;
            pending_.append(bytes);
            processPending(nowMs, out);
            return;
    }
}

void Exchange::processPending(qint64 nowMs, Actions& out) {
    // Starts heads back to back while pending_ holds pipelined requests; the loop stops as soon as
    // a request leaves Phase::Head, so the next head waits in pending_ for the answer.
    while (phase_ == Phase::Head && !pending_.isEmpty()) {
        QByteArray head, rest;
        switch (GatherHead(pending_, scannedTo_, kMaxHead, &head, &rest)) {
            case HeadStatus::NeedMore:
                // headStartMs_ runs the 408 head deadline only once request bytes are pending;
                // with nothing pending, onTick applies the idle deadline instead.
                if (pending_.isEmpty())
                    headStartMs_ = -1;  // only line ends: still between requests
                else if (headStartMs_ < 0)
                    headStartMs_ = nowMs;
                return;
            case HeadStatus::TooLarge:
                // A note is made even for a head that cannot be parsed, so the refusal that
                // follows is logged against a request.
                note_ = std::make_shared<RequestNote>();
                out.push_back(Make(Action::Kind::NoteRequest));
                out.back().request = note_;
                refuse(400, "The request head is longer than 64 KiB.", out);
                return;
            case HeadStatus::Invalid:
                note_ = std::make_shared<RequestNote>();
                out.push_back(Make(Action::Kind::NoteRequest));
                out.back().request = note_;
                refuse(400,
                       "The request head holds a control byte: a CR or LF outside a line end, "
                       "NUL, or another byte below 32 other than TAB.",
                       out);
                return;
            case HeadStatus::Complete:
                pending_ = std::move(rest);
                startRequest(head, nowMs, out);
                break;
        }
    }
}

void Exchange::startRequest(const QByteArray& head, qint64 nowMs, Actions& out) {
    headStartMs_ = -1;
    static const auto kInitial =
        std::make_shared<const CompiledPolicy>(CompiledPolicy::From(HeaderPolicy::Initial()));
    const std::shared_ptr<const CompiledPolicy>& policyInForce =
        settings_->policy ? settings_->policy : kInitial;
    const CompiledPolicy& policy = *policyInForce;
    RewriteResult r = RewriteRequest(head, policy, policy.logHeaders);
    note_ = std::make_shared<RequestNote>();
    // The raw head and the policy go into the note only when notes are enabled; the parsed fields
    // are filled either way.
    if (settings_->notes) {
        note_->head = head;
        note_->policy = policyInForce;
    }
    note_->method = r.method;
    note_->target = r.target;
    note_->host = r.strHost;
    note_->port = r.intPort;
    note_->lines = std::move(r.lines);
    note_->added = std::move(r.added);
    BodyLength length;
    // Body framing is read only for forwarded requests that are not CONNECT; a head that declares
    // its body ambiguously is refused with 400 rather than guessed at.
    if (r.forward() && !r.isTunnel) {
        length = ParseBodyLength(head);
        if (length.kind == BodyLength::Kind::Invalid) {
            r.verdict = RewriteResult::Verdict::Refuse;
            r.status = 400;
            r.reason = length.reason;
        }
    }
    if (r.forward() && r.isTunnel && !settings_->connectPorts.contains(r.intPort)) {
        r.verdict = RewriteResult::Verdict::Refuse;
        r.status = 403;
        r.reason = "CONNECT may only go to the ports allowed in the settings.";
    }
    note_->forwarded = r.forward();
    out.push_back(Make(Action::Kind::NoteRequest));
    out.back().request = note_;
    if (!r.forward()) {
        refuse(r.status, r.reason, out);
        return;
    }

    isHead_ = r.isHead;
    isUpgrade_ = r.isUpgrade;
    isTunnel_ = r.isTunnel;
    keepBrowser_ = r.keepAlive;
    closeBrowserAfter_ = false;
    http11_ = head.left(head.indexOf("\r\n")).endsWith("HTTP/1.1");
    answerBytes_ = 0;
    answerHead_.clear();
    answerScanned_ = 0;
    spliceLeft_ = 0;

    // A kept server connection is reused only for the same host and port and only if it has not
    // ended, and a tunnel always gets a new one. Otherwise the old connection is closed and a
    // lookup starts, and the request waits in toServer_ until the server is Up.
    const bool reuse = server_ == Server::Up && !serverEnded_ && !isTunnel_ &&
                       serverHost_ == r.strHost && serverPort_ == r.intPort;
    if (!reuse) {
        closeServer(out);
        serverHost_ = r.strHost;
        serverPort_ = r.intPort;
        connectFresh(nowMs, out);
    }
    serverReused_ = reuse;
    serverSinceMs_ = nowMs;

    if (isTunnel_) {
        phase_ = Phase::Tunnel;
        answer_ = Answer::None;
        QByteArray early = std::move(pending_);
        pending_.clear();
        sendToServer(early, out);  // whatever followed the head belongs to the tunnel
        return;
    }
    answer_ = Answer::Head;
    // retryCopy_ starts as the rewritten head and grows with the body in takeRequestBody, so that
    // the whole request can be sent again.
    retryable_ = Idempotent(r.method);
    retryCopy_ = retryable_ ? r.strRequest : QByteArray();
    sendToServer(r.strRequest, out);
    // The framing starts after the head is queued, so body bytes already in pending_ follow the
    // head in order.
    if (length.kind == BodyLength::Kind::Length)
        requestBody_.startLength(length.length);
    else if (length.kind == BodyLength::Kind::Chunked)
        requestBody_.startChunked();
    else
        requestBody_.reset();
    phase_ = Phase::Body;
    takeRequestBody(out);
}

void Exchange::takeRequestBody(Actions& out) {
    // Only the prefix that take accepts is forwarded; bytes after the body stay in pending_ as the
    // next request. A request without body framing is complete at once, so Body turns straight
    // into Waiting.
    if (!requestBody_.complete() && !pending_.isEmpty()) {
        const qint64 used = requestBody_.take(pending_.constData(), pending_.size());
        if (requestBody_.failed()) {
            // The bytes of a malformed chunk are not forwarded: the connection ends with the 400
            // page, or with no page if answer bytes are already out.
            failAnswer(400, 400, "The chunked request body is malformed.", out);
            return;
        }
        QByteArray part;
        if (used == pending_.size()) {
            part = std::move(pending_);
            pending_.clear();
        } else {
            part = pending_.left(used);
            pending_.remove(0, used);
        }
        // Once the copy would pass kMaxRetryCopy, retrying is off for this request and the copy
        // stops growing.
        if (retryable_) {
            if (retryCopy_.size() + part.size() <= kMaxRetryCopy)
                retryCopy_.append(part);
            else
                retryable_ = false;
        }
        sendToServer(part, out);
    }
    if (requestBody_.complete() && phase_ == Phase::Body)
        phase_ = Phase::Waiting;
}

void Exchange::onBrowserEnd(qint64 nowMs, Actions& out) {
    lastActivityMs_ = nowMs;
    browserEnded_ = true;
    switch (phase_) {
        case Phase::Finished:
            return;
        case Phase::Tunnel:
            // In a tunnel only the server's sending side is shut, so the server's remaining bytes
            // still reach the browser; once both directions have ended, the connection finishes.
            if (server_ != Server::Up || serverEnded_) {
                finish(out);
            } else {
                out.push_back(Make(Action::Kind::ShutdownServer));
            }
            return;
        case Phase::Head:
        case Phase::Body:  // a request body cut short cannot be completed
            finish(out);
            return;
        case Phase::Waiting:
            // The answer still comes, and the connection ends after it. A
            // browser that closed its connection (rather than only its
            // sending side) answers the next bytes with a reset: an interim
            // 100 answer, which every HTTP/1.1 client must accept, tells the
            // two apart now rather than when the server answers.
            if (answerBytes_ == 0 && http11_)
                out.push_back(Make(Action::Kind::SendBrowser, "HTTP/1.1 100 Continue\r\n\r\n"));
            return;
    }
}

// Until the server is Up, bytes gather in toServer_, and onServerConnected sends them as one
// Action.
void Exchange::sendToServer(const QByteArray& bytes, Actions& out) {
    if (bytes.isEmpty())
        return;
    if (server_ == Server::Up)
        out.push_back(Make(Action::Kind::SendServer, bytes));
    else
        toServer_.append(bytes);
}

void Exchange::refuse(int status, const QByteArray& reason, Actions& out) {
    const QByteArray page = ErrorResponse(status, status, reason);
    if (note_) {
        note_->status = status;
        note_->reason = reason;
    }
    out.push_back(Make(Action::Kind::SendBrowser, page));
    Action a = Make(Action::Kind::NoteAnswer);
    a.answer = {status, page.size(), true};
    out.push_back(std::move(a));
    finish(out);
}

void Exchange::evict(Actions& out) {
    // Only an exchange that is between requests or partway through a head is taken back: one with
    // a head arriving gets a 408, and an idle one ends without a page.
    if (phase_ != Phase::Head)
        return;
    if (headStartMs_ >= 0) {
        refuse(408,
               "Every connection of the proxy was in use, and this request's head was the "
               "slowest to arrive.",
               out);
    } else {
        finish(out);
    }
}

void Exchange::finish(Actions& out) {
    // Repeated calls do nothing, so several paths may end the same exchange without EndBrowser
    // being sent twice.
    if (phase_ == Phase::Finished)
        return;
    phase_ = Phase::Finished;
    closeServer(out);
    pending_.clear();
    out.push_back(Make(Action::Kind::EndBrowser));
}

// ---- server side --------------------------------------------------------

void Exchange::connectFresh(qint64 nowMs, Actions& out) {
    server_ = Server::Resolving;
    serverEnded_ = false;
    serverSinceMs_ = nowMs;
    Action a = Make(Action::Kind::Resolve);
    a.host = serverHost_;
    a.port = serverPort_;
    out.push_back(std::move(a));
}

void Exchange::closeServer(Actions& out) {
    // Dropping the server also drops what was queued for it and any splice count, so a retry must
    // refill toServer_ after this call.
    if (server_ == Server::None)
        return;
    server_ = Server::None;
    serverEnded_ = false;
    spliceLeft_ = 0;
    toServer_.clear();
    out.push_back(Make(Action::Kind::CloseServer));
}

void Exchange::onResolved(const QList<QHostAddress>& addresses, qint64 nowMs, Actions& out) {
    if (server_ != Server::Resolving)
        return;
    bool loop = false, forbidden = false;
    // Addresses are tried in order, and the first one that JudgeTarget allows is connected to.
    // Only when none is allowed does the error get picked, with a loop taking precedence over a
    // forbidden address and a forbidden address over host-not-found.
    for (const QHostAddress& address : addresses) {
        switch (JudgeTarget(address, serverPort_, settings_->target)) {
            case TargetVerdict::Allowed: {
                server_ = Server::Connecting;
                serverSinceMs_ = nowMs;
                Action a = Make(Action::Kind::Connect);
                a.address = address;
                a.port = serverPort_;
                out.push_back(std::move(a));
                return;
            }
            case TargetVerdict::Loop:
                loop = true;
                break;
            case TargetVerdict::Forbidden:
                forbidden = true;
                break;
        }
    }
    if (loop)
        failAnswer(400, 400, "The request is addressed to this proxy itself.", out);
    else if (forbidden)
        failAnswer(403, 403,
                   "Other computers may not reach this machine or its local link through the "
                   "proxy.",
                   out);
    else
        failAnswer(502, -2, "Host not found", out);
}

void Exchange::onResolveFailed(const QByteArray& description, qint64, Actions& out) {
    if (server_ == Server::Resolving)
        failAnswer(502, -2, description, out);
}

void Exchange::onServerConnected(qint64 nowMs, Actions& out) {
    if (server_ != Server::Connecting)
        return;
    server_ = Server::Up;
    serverSinceMs_ = nowMs;
    // For CONNECT the 200 goes out only once the server is reached, and it counts as answer bytes,
    // so a later failure ends the connection instead of sending an error page.
    if (phase_ == Phase::Tunnel) {
        out.push_back(Make(Action::Kind::SendBrowser, kTunnelEstablished));
        answerBytes_ += kTunnelEstablished.size();
        // The tunnel's bytes are not an answer the proxy reads; its own 200 is.
        Action note = Make(Action::Kind::NoteAnswer);
        note.answer = {200, kTunnelEstablished.size(), true};
        out.push_back(std::move(note));
    }
    if (!toServer_.isEmpty()) {
        out.push_back(Make(Action::Kind::SendServer, std::move(toServer_)));
        toServer_.clear();
    }
    if (phase_ == Phase::Tunnel && browserEnded_)
        out.push_back(Make(Action::Kind::ShutdownServer));
}

void Exchange::onServerData(const QByteArray& bytes, qint64 nowMs, Actions& out) {
    serverSinceMs_ = nowMs;
    lastActivityMs_ = nowMs;
    // Both timers are refreshed before the check, so even bytes ignored here push back the answer
    // deadline.
    if (bytes.isEmpty() || server_ != Server::Up)
        return;
    if (phase_ == Phase::Tunnel) {
        answerBytes_ += bytes.size();
        out.push_back(Make(Action::Kind::SendBrowser, bytes));
        return;
    }
    switch (answer_) {
        case Answer::None:
            // Bytes no request asked for: they never reach the browser, and a
            // server that sends them is not used again.
            closeServer(out);
            return;
        case Answer::Head:
            answerHead_.append(bytes);
            answerHeadIn(nowMs, out);
            return;
        case Answer::Body:
            answerBodyIn(bytes.constData(), bytes.size(), nowMs, out);
            return;
    }
}

void Exchange::answerHeadIn(qint64 nowMs, Actions& out) {
    while (answer_ == Answer::Head && !answerHead_.isEmpty()) {
        // answerScanned_ lets the search resume where the last one stopped; it is set two bytes
        // back so that a line end split across reads is still found.
        const qsizetype end = FindAnswerHeadEnd(answerHead_, answerScanned_);
        if (end < 0) {
            if (answerHead_.size() > kMaxHead) {
                failAnswer(502, 502, "The server's answer head is longer than 64 KiB.", out);
                return;
            }
            answerScanned_ = qMax<qsizetype>(0, answerHead_.size() - 2);
            return;
        }
        QByteArray head = answerHead_.left(end);
        QByteArray rest = answerHead_.mid(end);
        answerHead_.clear();
        answerScanned_ = 0;
        // isHead_ is passed because an answer to HEAD carries no body, whatever its headers say.
        const AnswerHead info = ParseAnswerHead(QByteArrayView(head).chopped(1), isHead_);
        if (!info.valid) {
            failAnswer(502, 502, "The server's answer is not an HTTP/1.x answer.", out);
            return;
        }
        if (info.status == 407) {
            failAnswer(502, 407,
                       "The web server asked for proxy credentials (407). Only a proxy may ask "
                       "for them, so the answer was not passed on.",
                       out);
            return;
        }
        // A 101 is passed on only when the request asked for an upgrade; its head goes out
        // unchanged, and the bytes after it already belong to the tunnel.
        if (info.status == 101) {
            if (!isUpgrade_) {
                failAnswer(502, 502, "The server switched protocols without being asked to.", out);
                return;
            }
            answerBytes_ += head.size();
            out.push_back(Make(Action::Kind::SendBrowser, std::move(head)));
            becomeTunnel(out);
            if (!rest.isEmpty())
                onServerData(rest, nowMs, out);
            return;
        }
        // The browser connection closes after this answer if the request body is still arriving,
        // if the browser did not ask to keep it, if the server closes with nothing pipelined
        // behind, or if the body runs until the server closes.
        if (info.status >= 200) {
            // Decided now, so the head can tell the browser; finishAnswer keeps to it.
            closeBrowserAfter_ = phase_ == Phase::Body || !keepBrowser_ ||
                                 (!info.keepAlive && pending_.isEmpty()) ||
                                 info.body == AnswerHead::Body::UntilClose;
            head = ForwardedAnswerHead(head, closeBrowserAfter_);
        }
        answerBytes_ += head.size();
        out.push_back(Make(Action::Kind::SendBrowser, std::move(head)));
        if (info.status < 200) {
            answerHead_ = std::move(rest);  // an interim answer: the real one follows
            continue;
        }
        answerInfo_ = info;
        answer_ = Answer::Body;
        switch (info.body) {
            case AnswerHead::Body::None:
                answerBody_.reset();
                break;
            case AnswerHead::Body::Length:
                answerBody_.startLength(info.length);
                break;
            case AnswerHead::Body::Chunked:
                answerBody_.startChunked();
                break;
            case AnswerHead::Body::UntilClose:
                break;
        }
        if (info.body == AnswerHead::Body::None) {
            if (!rest.isEmpty())
                closeServer(out);  // bytes after a bodiless answer
            finishAnswer(nowMs, out);
            return;
        }
        if (!rest.isEmpty())
            answerBodyIn(rest.constData(), rest.size(), nowMs, out);
        else if (info.body == AnswerHead::Body::Length && info.length == 0)
            finishAnswer(nowMs, out);
        // Splicing is weighed only after the bytes already read have gone through the framing, so
        // remainingLength counts only what is still on the socket.
        maybeSplice(out);
        return;
    }
}

void Exchange::maybeSplice(Actions& out) {
    // Splicing hands the rest of the body to the caller's pipe and stops reads here through
    // wantsServerBytes. It applies to a Length body with at least kSpliceAfter bytes left, or to a
    // body that runs to close once kSpliceAfter answer bytes are out; a chunked body leaves length
    // at 0 and is never spliced.
    if (!settings_->splice || answer_ != Answer::Body || spliceLeft_ != 0 || server_ != Server::Up)
        return;
    qint64 length = 0;
    if (answerInfo_.body == AnswerHead::Body::Length)
        length = answerBody_.remainingLength();
    else if (answerInfo_.body == AnswerHead::Body::UntilClose)
        length = -1;
    if (length == 0 || (length > 0 && length < kSpliceAfter))
        return;
    if (length < 0 && answerBytes_ < kSpliceAfter)
        return;  // a short answer is not worth setting up for
    spliceLeft_ = length;
    Action a = Make(Action::Kind::SpliceToBrowser);
    a.length = length;
    out.push_back(std::move(a));
}

void Exchange::answerBodyIn(const char* data, qsizetype n, qint64 nowMs, Actions& out) {
    // A body that runs to close has no framing: every byte is passed on, and its end comes from
    // onServerEnd.
    if (answerInfo_.body == AnswerHead::Body::UntilClose) {
        answerBytes_ += n;
        out.push_back(Make(Action::Kind::SendBrowser, QByteArray(data, n)));
        maybeSplice(out);
        return;
    }
    const qint64 used = answerBody_.take(data, n);
    if (answerBody_.failed()) {
        // The answer cannot be delimited any further: the browser sees it end.
        noteAnswer(out);
        finish(out);
        return;
    }
    if (used > 0) {
        answerBytes_ += used;
        out.push_back(Make(Action::Kind::SendBrowser, QByteArray(data, used)));
    }
    if (answerBody_.complete()) {
        if (used < n)
            closeServer(out);  // bytes after the answer: dropped, and so is the server
        finishAnswer(nowMs, out);
        return;
    }
    maybeSplice(out);
}

// Spliced bytes are never seen here, so the framing learns of them through skipLength, and the
// answer finishes when the announced length is used up. For a body that runs to close, spliceLeft_
// is -1, and only onServerEnd finishes it.
void Exchange::onServerSpliced(qint64 bytes, qint64 nowMs, Actions& out) {
    serverSinceMs_ = nowMs;
    lastActivityMs_ = nowMs;
    answerBytes_ += bytes;
    if (spliceLeft_ > 0) {
        spliceLeft_ -= bytes;
        answerBody_.skipLength(bytes);
        if (spliceLeft_ <= 0) {
            spliceLeft_ = 0;
            finishAnswer(nowMs, out);
        }
    }
}

void Exchange::becomeTunnel(Actions& out) {
    // Uses the same hand-over as a CONNECT tunnel: pipelined browser bytes go to the server, and a
    // browser that has ended gets the server's sending side shut.
    phase_ = Phase::Tunnel;
    answer_ = Answer::None;
    QByteArray early = std::move(pending_);
    pending_.clear();
    sendToServer(early, out);
    if (browserEnded_)
        out.push_back(Make(Action::Kind::ShutdownServer));
}

void Exchange::noteAnswer(Actions& out) {
    Action note = Make(Action::Kind::NoteAnswer);
    note.answer = {answerInfo_.status, answerBytes_, false};
    out.push_back(std::move(note));
}

void Exchange::finishAnswer(qint64 nowMs, Actions& out) {
    // Clears the answer state, then decides whether both connections stay. The server is kept only
    // if its answer allowed it, the request body is done and the server has not ended. The browser
    // is kept only if neither the earlier choice in answerHeadIn nor any condition here closes it.
    noteAnswer(out);
    answer_ = Answer::None;
    spliceLeft_ = 0;
    retryable_ = false;
    retryCopy_.clear();
    if (!answerInfo_.keepAlive || phase_ == Phase::Body || serverEnded_)
        closeServer(out);
    // A server that ends its connection with the answer ends the browser's
    // too, unless the browser has already sent its next request.
    const bool serverEnds = !answerInfo_.keepAlive && pending_.isEmpty();
    if (closeBrowserAfter_ || phase_ == Phase::Body || !keepBrowser_ || serverEnds ||
        answerInfo_.body == AnswerHead::Body::UntilClose) {
        finish(out);
        return;
    }
    // Back to reading heads: a request already in pending_ starts right away.
    phase_ = Phase::Head;
    waitingSince_ = nowMs;
    headStartMs_ = -1;
    scannedTo_ = 0;
    processPending(nowMs, out);
    // A browser that has stopped sending gets the answers to what it sent.
    if (browserEnded_ && phase_ == Phase::Head)
        finish(out);
}

bool Exchange::retryOnFreshConnection(Actions& out) {
    // A retry happens at most once, and only for a reused connection, an idempotent request whose
    // full copy was kept, no answer byte received and a finished request body.
    if (!serverReused_ || !retryable_ || answerBytes_ > 0 || !answerHead_.isEmpty() ||
        phase_ == Phase::Body)
        return false;
    // A kept connection that the server closed just as the request went out:
    // the request is sent once more on a new one.
    const QByteArray copy = retryCopy_;
    closeServer(out);
    retryable_ = false;
    serverReused_ = false;
    connectFresh(serverSinceMs_, out);
    // toServer_ is set after closeServer and connectFresh, because closeServer clears it.
    toServer_ = copy;
    return true;
}

void Exchange::onServerEnd(qint64 nowMs, Actions& out) {
    serverSinceMs_ = nowMs;
    if (server_ != Server::Up)
        return;
    serverEnded_ = true;
    if (phase_ == Phase::Tunnel) {
        // The server's end reaches the browser as a shutdown of its sending side, and the
        // connection finishes when both directions have ended.
        if (browserEnded_) {
            finish(out);
        } else {
            out.push_back(Make(Action::Kind::ShutdownBrowser));
        }
        return;
    }
    switch (answer_) {
        case Answer::None:
            closeServer(out);  // a kept connection the server gave up
            // A browser between requests follows its server: it ends too.
            if (phase_ == Phase::Head && pending_.isEmpty() && headStartMs_ < 0)
                finish(out);
            return;
        case Answer::Head:
            if (retryOnFreshConnection(out))
                return;
            failAnswer(502, 502, "The server closed the connection without answering.", out);
            return;
        case Answer::Body:
            // Only a body that runs to close ends normally here; a framed body that stops short is
            // noted with the bytes sent, and the browser connection ends.
            if (answerInfo_.body == AnswerHead::Body::UntilClose) {
                finishAnswer(nowMs, out);
            } else {
                noteAnswer(out);
                finish(out);  // cut short: the browser sees the answer end early
            }
            return;
    }
}

void Exchange::onServerError(int number, const QByteArray& description, qint64 nowMs,
                             Actions& out) {
    serverSinceMs_ = nowMs;
    if (server_ == Server::None)
        return;
    if (phase_ == Phase::Tunnel && server_ == Server::Up) {
        finish(out);
        return;
    }
    // An error on an idle kept connection only drops that connection; the browser is not told.
    if (answer_ == Answer::None && phase_ != Phase::Tunnel) {
        closeServer(out);
        return;
    }
    if (server_ == Server::Up && answer_ == Answer::Head && retryOnFreshConnection(out))
        return;
    // Error number 110 becomes 504 and any other becomes 502; the number itself is shown on the
    // page.
    failAnswer(number == 110 ? 504 : 502, number, description, out);
}

void Exchange::failAnswer(int status, int number, const QByteArray& reason, Actions& out) {
    closeServer(out);
    if (phase_ == Phase::Finished)
        return;
    answer_ = Answer::None;
    if (answerBytes_ > 0) {
        finish(out);  // part of an answer is out: an error page would corrupt it
        return;
    }
    const QByteArray page = ErrorResponse(status, number, reason);
    out.push_back(Make(Action::Kind::SendBrowser, page));
    Action a = Make(Action::Kind::NoteAnswer);
    a.answer = {status, page.size(), true};
    out.push_back(std::move(a));
    finish(out);
}

// ---- time ---------------------------------------------------------------

void Exchange::onTick(qint64 nowMs, Actions& out) {
    // Each phase has its own deadline: headMs from the first head byte; idleMs between requests,
    // from the later of the last answer and the last browser byte; and tunnelMs of silence in a
    // tunnel. Otherwise connectMs covers lookup and connect, and answerMs covers the wait for
    // server bytes.
    const ExchangeTimeouts& t = settings_->timeouts;
    switch (phase_) {
        case Phase::Finished:
            return;
        case Phase::Head:
            if (headStartMs_ >= 0 && nowMs - headStartMs_ >= t.headMs)
                refuse(408, "The request head did not arrive in time.", out);
            else if (headStartMs_ < 0 && nowMs - qMax(waitingSince_, lastActivityMs_) >= t.idleMs)
                finish(out);
            return;
        case Phase::Tunnel:
            // A tunnel whose server is not Up yet falls through to the connect deadline.
            if (server_ != Server::Up)
                break;
            if (nowMs - lastActivityMs_ >= t.tunnelMs)
                finish(out);
            return;
        case Phase::Body:
        case Phase::Waiting:
            break;
    }
    if (server_ == Server::Resolving || server_ == Server::Connecting) {
        if (nowMs - serverSinceMs_ >= t.connectMs)
            failAnswer(504, 110, "Connection timed out", out);
        return;
    }
    // Browser activity also holds this deadline back, so an upload that is still arriving does not
    // time out the answer.
    if (nowMs - qMax(serverSinceMs_, lastActivityMs_) >= t.answerMs)
        failAnswer(504, 110, "The server did not answer in time.", out);
}

// ---- back-pressure ------------------------------------------------------

bool Exchange::wantsBrowserBytes(qint64 queuedToServer) const {
    // Reading stops once kHighWater bytes are waiting, counted in pending_ while an answer is
    // awaited, or queued for the server together with toServer_. Head bytes are always read, since
    // GatherHead refuses a head past kMaxHead.
    switch (phase_) {
        case Phase::Finished:
            return false;
        case Phase::Head:
            return true;
        case Phase::Waiting:
            return pending_.size() < kHighWater;
        case Phase::Body:
        case Phase::Tunnel:
            return queuedToServer + toServer_.size() < kHighWater;
    }
    return false;
}

bool Exchange::wantsServerBytes(qint64 queuedToBrowser) const {
    // No server bytes are read while a splice moves the body or while the browser's queue is at
    // kHighWater.
    return server_ == Server::Up && spliceLeft_ == 0 && queuedToBrowser < kHighWater;
}

bool Exchange::yields() const {
    // Only an exchange waiting for a head gives way, which is the case evict handles.
    return phase_ == Phase::Head;
}
