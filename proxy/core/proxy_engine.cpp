#include "core/proxy_engine.h"

#include "core/byte_text.h"
#include "core/error_page.h"
#include "core/head_intake.h"
#include "core/proxy_server.h"
#include "core/rewrite_request.h"
#include "core/socket_control.h"
#include "core/splice_relay.h"

namespace {

constexpr int kMaxSlots = 32767;  // slot numbers are 16-bit
const QByteArray kTunnelEstablished =
    QByteArrayLiteral("HTTP/1.1 200 Connection established\r\n\r\n");

bool IsConnecting(int state) {
    return state == SockControl::sckResolvingHost || state == SockControl::sckConnecting;
}

}  // namespace

ProxyEngine::ProxyEngine(ProxyServer* owner)
    : QObject(nullptr), owner_(owner), Listener(new ListenerControl(this)) {
    connect(Listener, &ListenerControl::ConnectionRequest, this, &ProxyEngine::onConnectionRequest);
    connSlots.resize(1);
    Win.resize(1, nullptr);
    WinSend.resize(1, nullptr);
    Relay.resize(1, nullptr);
    Load(0);
    clock_.start();
    connect(&sweepTimer_, &QTimer::timeout, this, &ProxyEngine::sweep);
    setTimeouts(connectTimeoutMs_, idleTimeoutMs_);
}

ProxyEngine::~ProxyEngine() {
    sweepTimer_.stop();
    Listener->Close();
    for (SockControl* s : Win)
        delete s;
    for (SockControl* s : WinSend)
        delete s;
    for (SpliceRelay* r : Relay)
        delete r;
}

void ProxyEngine::setAllowRemote(bool allow) {
    Listener->setAllowRemote(allow);
}

void ProxyEngine::setTimeouts(int connectMs, int idleMs) {
    connectTimeoutMs_ = connectMs;
    idleTimeoutMs_ = idleMs;
    // Checked a few times per period: time-outs fire at most an eighth late.
    sweepTimer_.start(qMax(10, qMin(connectMs, idleMs) / 8));
}

bool ProxyEngine::listen(quint16 port, QString* error) {
    Listener->Close();
    Listener->setLocalPort(port);
    return Listener->Listen(error);
}

int ProxyEngine::serverPort() const {
    return Listener->isListening() ? Listener->localPort() : 0;
}

bool ProxyEngine::isListening() const {
    return Listener->isListening();
}

int ProxyEngine::UBound() const {
    for (int i = static_cast<int>(Win.size()) - 1; i > 0; --i)
        if (Win[i] || WinSend[i])
            return i;
    return 0;
}

void ProxyEngine::Load(int index) {
    if (static_cast<size_t>(index) >= Win.size()) {
        Win.resize(index + 1, nullptr);
        WinSend.resize(index + 1, nullptr);
        Relay.resize(index + 1, nullptr);
    }
    if (!Win[index]) {
        auto* w = new SockControl(index, nullptr);
        w->SetReadBufferSize(kReadChunk);
        connect(w, &SockControl::DataArrival, this, &ProxyEngine::onWinDataArrival);
        connect(w, &SockControl::SendComplete, this, &ProxyEngine::onWinSendComplete);
        connect(w, &SockControl::CloseEvent, this, &ProxyEngine::onWinClose);
        connect(w, &SockControl::BytesWritten, this, &ProxyEngine::onWinBytesWritten);
        Win[index] = w;
    }
    if (!WinSend[index]) {
        auto* s = new SockControl(index, nullptr);
        s->SetReadBufferSize(kReadChunk);
        s->SetResetOnClose(true);
        connect(s, &SockControl::ConnectEvent, this, &ProxyEngine::onWinSendConnect);
        connect(s, &SockControl::DataArrival, this, &ProxyEngine::onWinSendDataArrival);
        connect(s, &SockControl::CloseEvent, this, &ProxyEngine::onWinSendClose);
        connect(s, &SockControl::Error, this, &ProxyEngine::onWinSendError);
        connect(s, &SockControl::BytesWritten, this, &ProxyEngine::onWinSendBytesWritten);
        WinSend[index] = s;
    }
}

void ProxyEngine::Unload(int index) {
    if (index <= 0 || static_cast<size_t>(index) >= Win.size())
        return;  // slot 0 is never destroyed
    closeRelay(index);
    for (SockControl** p : {&Win[index], &WinSend[index]}) {
        if (!*p)
            continue;
        // The socket may be the one whose event is running: detach it now and
        // let the event loop destroy it once that event has returned.
        (*p)->disconnect(this);
        (*p)->Close();
        (*p)->deleteLater();
        *p = nullptr;
    }
}

void ProxyEngine::RefreshThreadCount() {
    int existing = 0;
    for (SockControl* w : Win)
        if (w)
            ++existing;
    const int count =
        (existing - 1) + (Win[0] && Win[0]->State() == SockControl::sckConnected ? 1 : 0);
    if (count != threadCount_) {
        threadCount_ = count;
        emit owner_->threadCountChanged(count);
    }
}

void ProxyEngine::AcceptInto(int index, qintptr requestID) {
    if (Win[index]->State() != SockControl::sckClosed)
        Win[index]->Close();
    Win[index]->Accept(requestID);
    touch(index);
    RefreshThreadCount();
}

void ProxyEngine::onConnectionRequest(qintptr requestID) {
    const int top = UBound();
    for (int i = 0; i <= top; ++i) {
        if (!Win[i] || Win[i]->State() != SockControl::sckConnected) {
            Load(i);
            ResetProx(i, true);
            AcceptInto(i, requestID);
            return;
        }
    }
    const int n = top + 1;
    bool isNumber = false;
    const double L = maxThreadsSource_().trimmed().toDouble(&isNumber);
    if (isNumber && L - 1 > n && n < kMaxSlots) {
        Load(n);
        if (connSlots.size() < static_cast<size_t>(n) + 1)
            connSlots.resize(n + 1);
        ResetProx(n, true);
        AcceptInto(n, requestID);
        return;
    }
    // Refused: the browser sees its connection fail; the listener starts afresh.
    ListenerControl::Refuse(requestID);
    ListenerClosed();
}

void ProxyEngine::ListenerClosed() {
    Listener->Close();
    Listener->Listen(nullptr);
}

void ProxyEngine::ResetProx(int Index, bool isConnectionAccept) {
    if (Index < 0 || static_cast<size_t>(Index) >= connSlots.size())
        return;
    closeServerSide(Index);
    if (Win[Index])
        Win[Index]->Close();
    ConnSlot& s = connSlots[Index];
    const int port = s.intPort;
    s = ConnSlot();
    s.intPort = port;
    if (!isConnectionAccept && Index > 0)
        Unload(Index);
    RefreshThreadCount();
}

void ProxyEngine::StopProxy() {
    Listener->Close();
    closeRelay(0);
    if (Win[0])
        Win[0]->Close();
    const int top = UBound();
    for (int i = 1; i <= top; ++i)
        Unload(i);
    Win.resize(1);
    WinSend.resize(1);
    Relay.resize(1);
    connSlots.assign(1, ConnSlot());
    RefreshThreadCount();
}

void ProxyEngine::touch(int index) {
    connSlots[index].lastActivityMs = clock_.elapsed();
}

const CompiledPolicy& ProxyEngine::currentPolicy() {
    HeaderPolicy policy = policySource_();
    if (!compiledValid_ || !(policy == lastPolicy_)) {
        compiled_ = CompiledPolicy::From(policy);
        lastPolicy_ = std::move(policy);
        compiledValid_ = true;
    }
    return compiled_;
}

// ---- browser side -------------------------------------------------------

void ProxyEngine::onWinDataArrival(int index) {
    touch(index);
    readBrowser(index);
}

void ProxyEngine::readBrowser(int index) {
    ConnSlot& s = connSlots[index];
    for (;;) {
        SockControl* w = Win[index];
        if (!w || w->State() == SockControl::sckClosed)
            return;
        if (s.phase == ConnSlot::Phase::Failed) {
            w->GetData(-1);  // the answer is an error page; the rest of the request is dropped
            return;
        }
        const bool streaming =
            s.phase == ConnSlot::Phase::Body || s.phase == ConnSlot::Phase::Tunnel;
        if (streaming && queuedToServer(index) >= kHighWater)
            return;  // resumed as the server side drains
        if (w->BytesAvailable() <= 0)
            return;
        const QByteArray chunk = w->GetData(kReadChunk);
        if (chunk.isEmpty())
            return;

        if (s.phase == ConnSlot::Phase::Tunnel) {
            sendToServer(index, chunk);
            continue;
        }
        if (s.phase == ConnSlot::Phase::Body) {
            const qint64 used = s.framing.take(chunk.constData(), chunk.size());
            if (s.framing.failed()) {  // a broken chunked body: nothing sound left to forward
                ResetProx(index, false);
                return;
            }
            sendToServer(index, used == chunk.size() ? chunk : chunk.left(used));
            if (s.framing.complete()) {
                s.phase = ConnSlot::Phase::Head;
                s.isHeaderReceived = false;
                // What follows is the start of the next request; it waits for
                // the browser's next data so that this exchange is not cut short.
                if (used < chunk.size())
                    s.pending.append(chunk.constData() + used, chunk.size() - used);
                return;
            }
            continue;
        }
        s.pending.append(chunk);
        if (!startRequest(index))
            continue;  // the head is not complete yet
        // A request went out. Its body is read on; anything after a complete
        // request waits for the browser's next data, so that this exchange is
        // not cut short by the next one.
        if (s.phase != ConnSlot::Phase::Body)
            return;
    }
}

bool ProxyEngine::startRequest(int index) {
    ConnSlot& s = connSlots[index];
    QByteArray rest;
    switch (GatherHead(s.pending, s.scannedTo, kMaxHead, &s.strHeader, &rest)) {
        case HeadStatus::NeedMore:
            return false;
        case HeadStatus::TooLarge:
            failRequest(index, 400, "The request head is longer than 64 KiB.");
            return true;
        case HeadStatus::Complete:
            break;
    }
    s.isHeaderReceived = true;

    if (log_.isOpen())
        log_.writeRequest(Win[index]->RemoteHostIP());

    const BodyLength length = ParseBodyLength(s.strHeader);
    if (length.kind == BodyLength::Kind::Invalid) {
        failRequest(index, 400, length.reason);
        return true;
    }
    s.lngContentLength =
        length.kind == BodyLength::Kind::Length ? static_cast<qint32>(length.length) : 0;
    if (length.kind == BodyLength::Kind::Length)
        s.framing.startLength(length.length);
    else if (length.kind == BodyLength::Kind::Chunked)
        s.framing.startChunked();
    else
        s.framing.reset();
    const qint64 used = s.framing.take(rest.constData(), rest.size());
    if (s.framing.failed()) {
        failRequest(index, 400, "The chunked request body is malformed.");
        return true;
    }
    s.strBody = used == rest.size() ? rest : rest.left(used);

    const RewriteResult result = RewriteRequest(s, currentPolicy(), &log_);
    s.strBody.clear();  // now part of strRequest
    if (!result.ok) {
        failRequest(index, 400, result.reason);
        return true;
    }
    if (s.isTunnel) {
        s.strRequest = rest;  // everything after a CONNECT head belongs to the tunnel
        s.phase = ConnSlot::Phase::Tunnel;
    } else if (s.framing.complete()) {
        s.phase = ConnSlot::Phase::Head;
        s.isHeaderReceived = false;
        if (used < rest.size())
            s.pending = rest.mid(used);
    } else {
        s.phase = ConnSlot::Phase::Body;
    }
    closeServerSide(index);  // it may still hold the previous request's server
    s.answerStarted = false;
    s.answerBytes = 0;
    s.connectStartedMs = clock_.elapsed();
    WinSend[index]->Connect(FromByteText(s.strHost), static_cast<quint16>(s.intPort));
    return true;
}

void ProxyEngine::failRequest(int index, int status, const QByteArray& reason) {
    ConnSlot& s = connSlots[index];
    closeServerSide(index);
    s.phase = ConnSlot::Phase::Failed;
    s.pending.clear();
    s.strRequest.clear();
    s.strHost.clear();
    s.isSendComplete = false;
    Win[index]->GetData(-1);  // the rest of this request is not wanted
    if (!Win[index]->SendData(ErrorResponse(status, status, reason)))
        ResetProx(index, false);
}

void ProxyEngine::sendToServer(int index, const QByteArray& data) {
    ConnSlot& s = connSlots[index];
    if (SpliceRelay* relay = Relay[index]) {  // a tunnel whose server socket the relay holds
        relay->SendToServer(data);
        return;
    }
    SockControl* ws = WinSend[index];
    if (s.strRequest.isEmpty() && ws->State() == SockControl::sckConnected)
        ws->SendData(data);
    else
        s.strRequest.append(data);  // goes out when the server connection is up
}

qint64 ProxyEngine::queuedToServer(int index) const {
    return connSlots[index].strRequest.size() +
           (WinSend[index] ? WinSend[index]->BytesToWrite() : 0) +
           (Relay[index] ? Relay[index]->QueuedToServer() : 0);
}

void ProxyEngine::onWinSendComplete(int index) {
    touch(index);
    ConnSlot& s = connSlots[index];
    SockControl* ws = WinSend[index];
    if (!Relay[index] && ws->BytesAvailable() > 0) {
        pumpToBrowser(index);
        if (Win[index] && Win[index]->BytesToWrite() > 0)
            return;
    }
    if (SpliceRelay* relay = Relay[index]) {
        // What the socket held has gone out: the relay's bytes follow it.
        relay->SetGateOpen(true);
        s.isSendComplete = relay->Pending() == 0;
        if (s.isSendComplete && relay->ServerEnded())
            ResetProx(index, false);
        return;
    }
    s.isSendComplete = true;
    const int state = ws->State();
    // A server connection still being set up for the next request keeps the slot.
    if (state != SockControl::sckConnected && !IsConnecting(state))
        ResetProx(index, false);
}

void ProxyEngine::onWinBytesWritten(int index) {
    touch(index);
    SockControl* w = Win[index];
    SockControl* ws = WinSend[index];
    if (ws->BytesAvailable() > 0 && w->BytesToWrite() < kHighWater)
        pumpToBrowser(index);
}

void ProxyEngine::onWinClose(int index) {
    ResetProx(index, false);
}

// ---- server side --------------------------------------------------------

void ProxyEngine::onWinSendConnect(int index) {
    touch(index);
    ConnSlot& s = connSlots[index];
    if (s.isTunnel) {
        s.answerStarted = true;
        s.isSendComplete = false;
        Win[index]->SendData(kTunnelEstablished);
    }
    if (!s.strRequest.isEmpty()) {
        WinSend[index]->SendData(s.strRequest);
        s.strRequest = QByteArray();
    }
    readBrowser(index);  // body or tunnel bytes that waited for the connection
}

void ProxyEngine::onWinSendDataArrival(int index) {
    touch(index);
    if (!Win[index] || Win[index]->State() != SockControl::sckConnected) {
        ResetProx(index, false);
        return;
    }
    pumpToBrowser(index);
}

void ProxyEngine::pumpToBrowser(int index) {
    ConnSlot& s = connSlots[index];
    SockControl* w = Win[index];
    SockControl* ws = WinSend[index];
    if (!w || w->State() != SockControl::sckConnected)
        return;
    // Beyond the high-water mark the server is not read: its data wait in the
    // system's buffers and TCP slows the server down to the browser's pace.
    while (w->BytesToWrite() < kHighWater && ws->BytesAvailable() > 0) {
        const QByteArray chunk = ws->GetData(kReadChunk);
        if (chunk.isEmpty())
            break;
        s.isSendComplete = false;
        s.answerStarted = true;
        s.answerBytes += chunk.size();
        w->SendData(chunk);
    }
    // A long answer to a complete request, or a tunnel's long download, goes
    // on inside the system. Bytes still queued in the server's socket would be
    // lost with it: not then.
    const bool plainRelay =
        (s.phase == ConnSlot::Phase::Head && !s.isTunnel) || s.phase == ConnSlot::Phase::Tunnel;
    if (s.answerBytes >= kSpliceAfter && !Relay[index] && plainRelay &&
        queuedToServer(index) == 0 && ws->State() == SockControl::sckConnected &&
        SpliceRelay::Available())
        startRelay(index);
}

void ProxyEngine::startRelay(int index) {
    auto* relay = new SpliceRelay(index, Win[index]->Descriptor(), this);
    if (!relay->isValid()) {  // out of descriptors, say: the buffered path goes on
        delete relay;
        return;
    }
    QByteArray readAhead;
    const int fd = WinSend[index]->DetachDescriptor(&readAhead);
    if (fd < 0) {
        delete relay;
        return;
    }
    Relay[index] = relay;
    connect(relay, &SpliceRelay::Progress, this, &ProxyEngine::onRelayProgress);
    if (!readAhead.isEmpty()) {
        connSlots[index].isSendComplete = false;
        Win[index]->SendData(readAhead);
    }
    // Whatever the browser's socket still holds goes first; its SendComplete
    // opens the gate.
    relay->SetGateOpen(Win[index]->BytesToWrite() == 0);
    relay->Start(fd);
}

void ProxyEngine::onRelayProgress(int index) {
    touch(index);
    ConnSlot& s = connSlots[index];
    SpliceRelay* relay = Relay[index];
    if (!relay)
        return;
    // One side cannot be sent to any more: nothing is left to do.
    if (relay->Failure() != 0) {
        ResetProx(index, false);
        return;
    }
    if (relay->Moved() > 0)
        s.answerStarted = true;
    s.isSendComplete = relay->Pending() == 0 && Win[index]->BytesToWrite() == 0;
    if (s.isSendComplete && relay->ServerEnded()) {
        ResetProx(index, false);
        return;
    }
    // A tunnel's browser side waits while the server's socket is full.
    if (s.phase == ConnSlot::Phase::Tunnel && queuedToServer(index) < kHighWater &&
        Win[index]->BytesAvailable() > 0)
        readBrowser(index);
}

void ProxyEngine::closeRelay(int index) {
    if (static_cast<size_t>(index) >= Relay.size() || !Relay[index])
        return;
    SpliceRelay* relay = Relay[index];
    Relay[index] = nullptr;
    // It may be the one whose event is running.
    relay->disconnect(this);
    relay->Close();
    relay->deleteLater();
}

void ProxyEngine::closeServerSide(int index) {
    closeRelay(index);
    if (WinSend[index])
        WinSend[index]->Close();
}

void ProxyEngine::onWinSendClose(int index) {
    touch(index);
    ConnSlot& s = connSlots[index];
    if (WinSend[index]->BytesAvailable() > 0)
        pumpToBrowser(index);
    if (s.isSendComplete && WinSend[index]->BytesAvailable() == 0)
        ResetProx(index, false);
}

void ProxyEngine::onWinSendError(int index, int Number, const QString& Description) {
    touch(index);
    ConnSlot& s = connSlots[index];
    WinSend[index]->Close();
    s.isSendComplete = false;
    // Once part of the answer is out, an error page would corrupt it: the
    // browser connection is closed instead, which the browser reports.
    if (s.answerStarted || Win[index]->State() != SockControl::sckConnected) {
        ResetProx(index, false);
        return;
    }
    s.phase = ConnSlot::Phase::Failed;
    s.strRequest.clear();
    const int status = Number == SockControl::kTimedOut ? 504 : 502;
    Win[index]->SendData(ErrorResponse(status, Number, ToByteText(Description)));
}

void ProxyEngine::onWinSendBytesWritten(int index) {
    touch(index);
    const ConnSlot& s = connSlots[index];
    const bool streaming = s.phase == ConnSlot::Phase::Body || s.phase == ConnSlot::Phase::Tunnel;
    if (streaming && queuedToServer(index) < kHighWater && Win[index]->BytesAvailable() > 0)
        readBrowser(index);
}

// ---- time-outs ----------------------------------------------------------

void ProxyEngine::sweep() {
    const qint64 now = clock_.elapsed();
    const int top = UBound();
    for (int i = 0; i <= top && static_cast<size_t>(i) < connSlots.size(); ++i) {
        if (!Win[i] || !WinSend[i])
            continue;
        const ConnSlot& s = connSlots[i];
        if (IsConnecting(WinSend[i]->State()) && now - s.connectStartedMs >= connectTimeoutMs_) {
            WinSend[i]->FailConnect(SockControl::kTimedOut, QStringLiteral("Connection timed out"));
            continue;
        }
        if (Win[i] && Win[i]->State() == SockControl::sckConnected &&
            now - s.lastActivityMs >= idleTimeoutMs_) {
            ResetProx(i, false);
        }
    }
}
