/*
 * Drives every proxied connection from one epoll set, which a Qt socket notifier wakes: accepted
 * descriptors are admitted into numbered slots, each holding a browser side, a server side and an
 * Exchange that decides what happens. Socket events become calls on the Exchange, which answers
 * with a list of actions that run() carries out, and carrying them out can append further actions.
 * Each slot has a generation that is bumped on release, and both epoll tags and host lookup
 * callbacks carry it, so late events for a reused slot are dropped. A periodic sweep drives
 * time-outs and admits or refuses connections that are waiting for a slot. Settings live in two
 * ExchangeSettings, one for local browsers and one for remote ones, kept equal apart from
 * clientRemote by syncRemote().
 */
#include "core/proxy_engine.h"

#include <QNetworkInterface>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/byte_text.h"
#include "core/error_page.h"
#include "core/proxy_server.h"
#include "core/reset_on_close.h"
#include "core/slot_rules.h"
#include "core/socket_control.h"

namespace {

// With the side kept in bit 0, index * 2 + 1 stays within 16 bits: 32767 * 2 + 1 = 65535.
constexpr int kMaxSlots = 32767;  // slot numbers are 16-bit
// One static buffer serves every recv; each read is copied into a QByteArray before the next recv
// reuses it.
char gReadBuffer[ProxyEngine::kReadChunk];

// epoll data: slot number, side and generation, so that an event for a slot
// that was released and taken again within one batch is recognised as stale.
quint64 Tag(int index, bool isServer, quint32 generation) {
    // Example: slot 5 on the server side in generation 3 gives (3 << 32) | 10 | 1; onEpoll
    // recovers 5 as (tag & 0xffffffff) >> 1, the side from bit 0 and the generation from the top
    // 32 bits.
    return (quint64(generation) << 32) | (quint64(index) << 1) | (isServer ? 1 : 0);
}

// Returns a null address when getpeername fails.
QHostAddress PeerAddress(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    // An IPv6 address that carries an IPv4 address is turned back into plain IPv4, so that take()
    // compares it with the loopback address and the interface addresses in one form.
    QHostAddress peer(reinterpret_cast<sockaddr*>(&address));
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : peer;
}

// Room made in the receive buffer is announced at once. A server held back by
// a full buffer (a corking one, say) otherwise waits for the delayed
// acknowledgement, some 40 ms, before it sends on.
void AckNow(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// Small writes such as request heads go out at once instead of waiting for Nagle coalescing.
void SetNoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

ProxyEngine::ProxyEngine(ProxyServer* owner)
    : QObject(nullptr), owner_(owner), Listener(new ListenerControl(this)) {
    // A peer that has gone must not end the program: sends report EPIPE instead.
    ::signal(SIGPIPE, SIG_IGN);
    // Two descriptors a connection, and more while connections wait: the soft
    // limit (often 1024) is raised as far as the system allows.
    rlimit files{};
    // The limit is only raised, never lowered; a failing getrlimit or setrlimit leaves it as it
    // was.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Accepted descriptors arrive through this signal and go to admit().
    connect(Listener, &ListenerControl::ConnectionRequest, this, &ProxyEngine::onConnectionRequest);
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    epollNotifier_ = new QSocketNotifier(epollFd_, QSocketNotifier::Read, this);
    connect(epollNotifier_, &QSocketNotifier::activated, this, &ProxyEngine::onEpoll);
    // Slot 0 is created here and StopProxy shrinks the vector back to this size; take() grows it
    // on demand.
    connSlots.resize(1);
    clock_.start();
    connect(&sweepTimer_, &QTimer::timeout, this, &ProxyEngine::sweep);
    // This also starts the sweep timer, so time-outs are checked from construction on.
    setTimeouts(ExchangeTimeouts());
}

ProxyEngine::~ProxyEngine() {
    sweepTimer_.stop();
    // Releasing every slot closes its descriptors, which takes them out of the epoll set before
    // the set itself is closed.
    StopProxy();
    ::close(epollFd_);
}

void ProxyEngine::setAllowRemote(bool allow) {
    Listener->setAllowRemote(allow);
}

void ProxyEngine::setNoteSink(std::function<void(int, const QString&, const Action&)> sink) {
    noteSink_ = std::move(sink);
    // A watcher gets each request's head and policy, shared rather than copied.
    local_.notes = static_cast<bool>(noteSink_);
    // remote_ is rebuilt so remote browsers see the same watcher setting.
    syncRemote();
}

void ProxyEngine::setConnectPorts(const QList<int>& ports) {
    local_.connectPorts = ports;
    syncRemote();
}

void ProxyEngine::syncRemote() {
    // remote_ is a whole copy of local_ with only clientRemote changed, so every change to local_
    // must be followed by this call or remote browsers keep the old settings.
    remote_ = local_;
    remote_.target.clientRemote = true;
}

void ProxyEngine::setTimeouts(const ExchangeTimeouts& timeouts) {
    local_.timeouts = timeouts;
    syncRemote();
    // Example: time-outs of 1000, 30000 and 5000 ms give 1000 / 8 = 125 ms; a 40 ms time-out gives
    // 5, raised to 10; 10000 ms and above give 250.
    const qint64 shortest = qMin(qMin(timeouts.connectMs, timeouts.idleMs), timeouts.headMs);
    // Checked a few times per period: time-outs fire at most an eighth late.
    sweepTimer_.start(static_cast<int>(qBound(qint64(10), shortest / 8, qint64(250))));
}

bool ProxyEngine::listen(quint16 port, QString* error) {
    // Any earlier listening socket is closed first, so a failed listen leaves the proxy not
    // listening.
    Listener->Close();
    Listener->setLocalPort(port);
    if (!Listener->Listen(error))
        return false;
    // The own addresses gathered here let take() tell local browsers from remote ones.
    refreshContexts();
    return true;
}

void ProxyEngine::refreshContexts() {
    local_.target.ownPort = Listener->localPort();
    local_.target.ownAddresses = QNetworkInterface::allAddresses();
    local_.target.clientRemote = false;
    // Splice support is checked again on every successful listen.
    local_.splice = SpliceRelay::Available();
    syncRemote();
}

int ProxyEngine::serverPort() const {
    return Listener->isListening() ? Listener->localPort() : 0;
}

bool ProxyEngine::isListening() const {
    return Listener->isListening();
}

void ProxyEngine::RefreshThreadCount() {
    // Counts slots in use, not threads; the owner's signal fires only when the count changes.
    int count = 0;
    for (const ConnSlot& s : connSlots)
        count += s.inUse ? 1 : 0;
    if (count != threadCount_) {
        threadCount_ = count;
        emit owner_->threadCountChanged(count);
    }
}

// ---- slots ----------------------------------------------------------------

void ProxyEngine::onConnectionRequest(qintptr descriptor) {
    // The descriptor is narrowed to int, the type every slot stores.
    admit(static_cast<int>(descriptor));
}

void ProxyEngine::admit(int fd) {
    // Connections already waiting come first. A flood beyond what may wait
    // is answered at once rather than holding descriptors for seconds.
    if (waiting_.empty() && admitOne(fd))
        return;
    // At most kMaxWaiting descriptors wait; the next one gets the 503 page and is closed.
    if (waiting_.size() >= kMaxWaiting)
        refuseBusy(fd);
    else
        waiting_.push_back({fd, now()});
}

bool ProxyEngine::admitOne(int fd) {
    // The configured maximum, turned into a number by SlotLimit, is capped so slot numbers still
    // fit the epoll tag.
    const int limit = qMin(SlotLimit(maxThreadsSource_()), kMaxSlots);
    std::vector<SlotView> views(connSlots.size());
    for (size_t i = 0; i < connSlots.size(); ++i) {
        const ConnSlot& s = connSlots[i];
        views[i].inUse = s.inUse;
        if (s.inUse && s.exchange) {
            // A slot that is only draining before it ends is reported as not yielding, so Admit
            // does not see it as a candidate to give up its place.
            views[i].yields = s.exchange->yields() && !s.endWhenDrained;
            views[i].waitingSince = s.exchange->waitingSince();
        }
    }
    // Admit returns either a free slot to take, a busy slot to evict, or Wait when neither is
    // possible.
    const Admission a = Admit(views, limit);
    switch (a.kind) {
        case Admission::Kind::Take:
            take(a.slot, fd);
            return true;
        case Admission::Kind::Evict: {
            Actions actions;
            // The exchange puts its own closing actions into the list; running them may already
            // release the slot.
            connSlots[a.slot].exchange->evict(actions);
            run(a.slot, actions);
            if (connSlots[a.slot].inUse)
                ResetProx(a.slot);  // what could be written of its 408 page has been
            take(a.slot, fd);
            return true;
        }
        case Admission::Kind::Wait:
            break;
    }
    return false;
}

void ProxyEngine::take(int index, int fd) {
    // Slot numbers from Admit can lie one past the end; the vector grows to hold them.
    if (static_cast<size_t>(index) >= connSlots.size())
        connSlots.resize(index + 1);
    ConnSlot& s = connSlots[index];
    // The generation is not touched here: ResetProx bumped it at the last release, so tags of the
    // previous occupant no longer match.
    s.inUse = true;
    s.browser = SlotSide();
    s.browser.fd = fd;
    s.server = SlotSide();
    s.endWhenDrained = false;
    s.spliceActive = false;
    s.spliceFill = 0;
    SetNoDelay(fd);
    // splice(2) into a blocking socket would wait for the browser to read.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const QHostAddress peer = PeerAddress(fd);
    s.browserAddress = peer.toString();
    // A peer that is neither loopback nor one of this machine's own addresses counts as remote and
    // gets remote_, whose target has clientRemote set.
    const bool remote = !peer.isLoopback() && !local_.target.ownAddresses.contains(peer);
    // The exchange keeps a pointer to local_ or remote_, so later changes to those settings reach
    // connections already open.
    s.exchange = std::make_unique<Exchange>(remote ? &remote_ : &local_, now());
    // Registers the browser descriptor with epoll for the first time, tagged with the current
    // generation.
    updateInterest(index);
    RefreshThreadCount();
}

void ProxyEngine::ResetProx(int Index) {
    // Out-of-range and already released slots are ignored, so calling this twice for one slot is
    // harmless.
    if (Index < 0 || static_cast<size_t>(Index) >= connSlots.size())
        return;
    ConnSlot& s = connSlots[Index];
    if (!s.inUse)
        return;
    // closeServer also aborts a pending lookup and drops the splice pipe.
    closeServer(Index);
    if (s.browser.fd >= 0)
        ::close(s.browser.fd);  // also leaves the epoll set
    s.browser = SlotSide();
    s.exchange.reset();
    s.inUse = false;
    // Bumping the generation makes queued epoll events and lookup callbacks for the old connection
    // fail their generation check.
    ++s.generation;
    s.endWhenDrained = false;
    RefreshThreadCount();
    // Admission is queued rather than run here, because ResetProx is often called from deep inside
    // run() or onEpoll for this very slot.
    if (!waiting_.empty())
        QMetaObject::invokeMethod(this, &ProxyEngine::serveWaiting, Qt::QueuedConnection);
}

void ProxyEngine::serveWaiting() {
    // Stops at the first connection that cannot be admitted, so the queue keeps arrival order.
    while (!waiting_.empty() && admitOne(waiting_.front().fd))
        waiting_.pop_front();
}

void ProxyEngine::refuseBusy(int fd) {
    // The page is built once and reused for every refusal.
    static const QByteArray page = ErrorResponse(
        503, 503, "Every connection of the proxy is in use. Please try again in a moment.");
    // The send is a single non-blocking attempt; whatever did not fit is dropped, and the
    // descriptor is closed regardless.
    [[maybe_unused]] const ssize_t n =
        ::send(fd, page.constData(), page.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

void ProxyEngine::StopProxy() {
    Listener->Close();
    // Closing the listener first keeps new connections from arriving while slots are released.
    for (size_t i = 0; i < connSlots.size(); ++i)
        ResetProx(static_cast<int>(i));
    for (const Waiting& w : waiting_)
        ::close(w.fd);
    waiting_.clear();
    // Released slots past slot 0 are dropped; their generations go with them.
    connSlots.resize(1);
    RefreshThreadCount();
}

// ---- carrying out actions ---------------------------------------------------

void ProxyEngine::run(int index, Actions& actions) {
    // apply() may append to actions, so the loop rereads its size each time and carries out added
    // actions in the same pass.
    const quint32 generation = connSlots[index].generation;
    for (size_t i = 0; i < actions.size(); ++i) {
        if (connSlots[index].generation != generation)
            return;  // released by an earlier action
        // The action is moved out before apply() because appending to actions can reallocate the
        // vector and leave a reference to an element dangling.
        const Action a = std::move(actions[i]);
        apply(index, a, actions);
    }
    // Epoll interest is recomputed once after the whole batch rather than after each action.
    if (connSlots[index].generation == generation && connSlots[index].inUse)
        updateInterest(index);
}

void ProxyEngine::apply(int index, const Action& a, Actions& more) {
    ConnSlot& s = connSlots[index];
    switch (a.kind) {
        case Action::Kind::Resolve:
            resolve(index, a.host, a.port, more);
            return;
        case Action::Kind::Connect:
            connectServer(index, *a.address, a.port, more);
            return;
        case Action::Kind::SendServer:
            send(index, s.server, a.bytes);
            return;
        case Action::Kind::SendBrowser:
            send(index, s.browser, a.bytes);
            return;
        case Action::Kind::SpliceToBrowser:
            // The pipe is created on first use and kept for later answers on the same server
            // connection; closeServer discards it.
            if (!s.splice)
                s.splice = std::make_unique<SpliceRelay>();
            s.spliceActive = s.splice->isValid();
            // A negative length means an answer of unknown length; pumpSplice then fills by whole
            // pipe sizes.
            s.spliceFill = a.length;
            // Without a working pipe the exchange is told so and goes on with ordinary reads.
            if (!s.spliceActive) {
                s.splice.reset();
                s.exchange->onSpliceUnavailable();
            }
            return;
        case Action::Kind::CloseServer:
            closeServer(index);
            return;
        case Action::Kind::ShutdownServer:
            // When bytes are still queued or the connect is pending, flush() sends the shutdown
            // once the queue empties.
            s.server.shutdownWhenDrained = true;
            if (s.server.fd >= 0 && s.server.queued() == 0 && !s.server.connecting)
                ::shutdown(s.server.fd, SHUT_WR);
            return;
        case Action::Kind::ShutdownBrowser:
            s.browser.shutdownWhenDrained = true;
            // The browser side is always connected, so only its queue decides whether the shutdown
            // waits for flush().
            if (s.browser.queued() == 0)
                ::shutdown(s.browser.fd, SHUT_WR);
            return;
        case Action::Kind::EndBrowser:
            // With bytes still queued, afterWrite() releases the slot once they and any spliced
            // bytes are out.
            s.endWhenDrained = true;
            if (s.browser.queued() == 0)
                ResetProx(index);
            return;
        case Action::Kind::NoteRequest:
            if (log_.isOpen()) {
                // Without a parsed request only the browser address is logged.
                if (a.request)
                    log_.writeRequest(s.browserAddress, a.request->method, a.request->target);
                else
                    log_.writeRequest(s.browserAddress);
                // Header lines are logged only when the compiled policy asks for it.
                if (compiled_ && compiled_->logHeaders && a.request)
                    for (const HeaderLineNote& line : a.request->lines)
                        log_.writeHeaderLine(line.received);
            }
            if (noteSink_)
                noteSink_(index, s.browserAddress, a);
            return;
        case Action::Kind::NoteAnswer:
            if (noteSink_)
                noteSink_(index, s.browserAddress, a);
            return;
    }
}

void ProxyEngine::resolve(int index, const QByteArray& host, int port, Actions& more) {
    Q_UNUSED(port);
    ConnSlot& s = connSlots[index];
    QHostAddress literal;
    // An address literal skips the lookup and the exchange gets the answer at once, inside the
    // current batch.
    if (literal.setAddress(FromByteText(host))) {
        s.exchange->onResolved({literal}, now(), more);
        return;
    }
    // The callback may run after the slot was released or reused; the captured generation tells it
    // so.
    const quint32 generation = s.generation;
    s.lookupId = QHostInfo::lookupHost(
        FromByteText(host), this, [this, index, generation](const QHostInfo& info) {
            ConnSlot& slot = connSlots[index];
            if (slot.generation != generation || !slot.inUse)
                return;
            // Cleared before running the actions, so closeServer does not abort a lookup that has
            // already finished.
            slot.lookupId = -1;
            Actions actions;
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
                slot.exchange->onResolveFailed(ToByteText(info.errorString()), now(), actions);
            else
                slot.exchange->onResolved(info.addresses(), now(), actions);
            run(index, actions);
        });
}

void ProxyEngine::connectServer(int index, const QHostAddress& address, int port, Actions& more) {
    ConnSlot& s = connSlots[index];
    closeServer(index);
    sockaddr_storage storage{};
    socklen_t length = 0;
    // The socket address is built by hand because the connection is made on a raw non-blocking
    // descriptor.
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&storage);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<quint16>(port));
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&a6->sin6_addr, bytes.c, 16);
        // A scope id, needed for link-local IPv6 targets, is taken from the address; an empty
        // scope yields 0.
        a6->sin6_scope_id = address.scopeId().toUInt();
        length = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&storage);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<quint16>(port));
        // QHostAddress gives the IPv4 address in host byte order, hence htonl.
        a4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        s.exchange->onServerError(error, ToByteText(QString::fromLocal8Bit(std::strerror(error))),
                                  now(), more);
        return;
    }
    SetNoDelay(fd);
    s.server = SlotSide();
    s.server.fd = fd;
    // A non-blocking connect can finish at once, for example to a loopback address.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
        s.exchange->onServerConnected(now(), more);
        return;
    }
    if (errno != EINPROGRESS) {
        const int error = errno;
        closeServer(index);
        s.exchange->onServerError(error, ToByteText(QString::fromLocal8Bit(std::strerror(error))),
                                  now(), more);
        return;
    }
    // updateInterest then watches the socket for EPOLLOUT, and onEpoll hands the outcome to
    // finishConnect.
    s.server.connecting = true;
}

void ProxyEngine::closeServer(int index) {
    ConnSlot& s = connSlots[index];
    // A lookup still running for this slot is aborted so its answer cannot reach the next
    // exchange.
    if (s.lookupId >= 0) {
        QHostInfo::abortHostLookup(s.lookupId);
        s.lookupId = -1;
    }
    if (s.server.fd >= 0) {
        // A connection whose every byte was acknowledged ends with a reset: a
        // connection per request otherwise leaves a TIME_WAIT entry each.
        if (s.server.queued() == 0 && !s.server.connecting)
            ArmResetOnClose(s.server.fd);
        ::close(s.server.fd);
    }
    // Clearing the side resets fd to -1, which stops later sends and epoll registration for it.
    s.server = SlotSide();
    s.spliceActive = false;
    s.spliceFill = 0;
    s.splice.reset();
}

void ProxyEngine::send(int index, SlotSide& side, const QByteArray& bytes) {
    if (bytes.isEmpty() || side.fd < 0)
        return;
    // An empty queue is replaced outright; otherwise the sent prefix is cut away first. Example:
    // out holds 100 bytes with outSent 60, so 60 are removed and the new bytes follow the
    // remaining 40.
    if (side.queued() == 0) {
        side.out = bytes;
        side.outSent = 0;
    } else {
        if (side.outSent > 0) {
            side.out.remove(0, side.outSent);
            side.outSent = 0;
        }
        side.out.append(bytes);
    }
    // Bytes for a server still connecting stay queued until the connect completes and EPOLLOUT
    // triggers flush.
    if (!side.connecting)
        flush(index, side);
}

bool ProxyEngine::flush(int index, SlotSide& side) {
    Q_UNUSED(index);
    // Sends until the kernel refuses; EAGAIN leaves the rest queued and returns true so EPOLLOUT
    // brings us back.
    while (side.queued() > 0) {
        const ssize_t n = ::send(side.fd, side.out.constData() + side.outSent,
                                 static_cast<size_t>(side.queued()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            side.outSent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // A zero return or any other error means the peer is gone; errno is left for the caller to
        // report.
        return false;
    }
    side.out.clear();
    side.outSent = 0;
    // A pending shutdown is carried out only once the last byte has left.
    if (side.shutdownWhenDrained)
        ::shutdown(side.fd, SHUT_WR);
    return true;
}

// ---- events -------------------------------------------------------------------

void ProxyEngine::onEpoll() {
    epoll_event events[128];
    // A zero timeout suffices: the notifier fires only when the epoll set is ready, and leftover
    // events fire it again.
    const int n = ::epoll_wait(epollFd_, events, 128, 0);
    for (int k = 0; k < n; ++k) {
        const quint64 tag = events[k].data.u64;
        const int index = static_cast<int>((tag & 0xffffffffu) >> 1);
        const bool isServer = tag & 1;
        const quint32 generation = static_cast<quint32>(tag >> 32);
        if (static_cast<size_t>(index) >= connSlots.size())
            continue;
        ConnSlot& s = connSlots[index];
        // Events for released slots, or tagged with an older generation, belong to a former
        // connection.
        if (!s.inUse || s.generation != generation)
            continue;
        const quint32 e = events[k].events;
        if (isServer) {
            if (s.server.fd < 0)
                continue;
            // While connecting, EPOLLOUT or an error only means the connect has ended; its result
            // is read in finishConnect.
            if (s.server.connecting) {
                if (e & (EPOLLOUT | EPOLLERR | EPOLLHUP))
                    finishConnect(index);
                continue;
            }
            if (e & (EPOLLOUT | EPOLLERR)) {
                // The server failure is reported to the exchange rather than ending the slot, so
                // it can still answer the browser.
                if (!flush(index, s.server)) {
                    Actions actions;
                    s.exchange->onServerError(errno, "The server connection was reset.", now(),
                                              actions);
                    run(index, actions);
                    continue;
                }
                afterWrite(index);
            }
            // The slot is checked again because the write path may have released or reused it.
            if (s.generation == generation && s.inUse && (e & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                readServer(index);
        } else {
            if (e & (EPOLLOUT | EPOLLERR)) {
                if (!flush(index, s.browser)) {
                    ResetProx(index);  // the browser has gone
                    continue;
                }
                // Browser writability also lets spliced bytes waiting in the pipe move on.
                if (s.spliceActive)
                    pumpSplice(index);
                if (s.generation != generation || !s.inUse)
                    continue;
                afterWrite(index);
            }
            if (s.generation == generation && s.inUse && (e & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                readBrowser(index);
            // Nothing more can come from the browser nor reach it.
            if (s.generation == generation && s.inUse && s.browser.readEnded &&
                (e & (EPOLLHUP | EPOLLERR))) {
                ResetProx(index);
                continue;
            }
        }
        // Each handled event may change what the slot wants, so interest is recomputed.
        if (s.generation == generation && s.inUse)
            updateInterest(index);
    }
}

void ProxyEngine::afterWrite(int index) {
    ConnSlot& s = connSlots[index];
    // Bytes still in the splice pipe count as unsent, so the slot waits for them too.
    if (s.endWhenDrained && s.browser.queued() == 0 && !(s.splice && s.splice->Pending() > 0))
        ResetProx(index);
}

void ProxyEngine::finishConnect(int index) {
    ConnSlot& s = connSlots[index];
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(s.server.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    Actions actions;
    if (error != 0) {
        closeServer(index);
        // A refused connection gets fixed text rather than the locale's strerror text.
        const QByteArray text = error == ECONNREFUSED
                                    ? QByteArray("Connection refused")
                                    : ToByteText(QString::fromLocal8Bit(std::strerror(error)));
        s.exchange->onServerError(error, text, now(), actions);
    } else {
        s.server.connecting = false;
        s.exchange->onServerConnected(now(), actions);
    }
    run(index, actions);
}

void ProxyEngine::readBrowser(int index) {
    ConnSlot& s = connSlots[index];
    const quint32 generation = s.generation;
    // A few reads per event at most, so that one busy browser cannot hold the
    // others up.
    for (int round = 0; round < 4; ++round) {
        // Reading stops once the browser closed its side or the slot only drains toward its end.
        if (s.generation != generation || !s.inUse || s.browser.readEnded || s.endWhenDrained)
            return;
        // The exchange may refuse more browser bytes while the server queue is large; this keeps
        // buffers bounded.
        if (!s.exchange->wantsBrowserBytes(s.server.queued()))
            return;
        const ssize_t n = ::recv(s.browser.fd, gReadBuffer, sizeof gReadBuffer, MSG_DONTWAIT);
        Actions actions;
        if (n > 0) {
            // The policy is fetched just before a request's bytes are handed over, and only for
            // exchanges that yield.
            if (s.exchange->yields())
                refreshPolicy();  // the policy as the window shows it when the request comes
            s.exchange->onBrowserData(QByteArray(gReadBuffer, n), now(), actions);
        } else if (n == 0) {
            s.browser.readEnded = true;
            s.exchange->onBrowserEnd(now(), actions);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return;
        } else {
            ResetProx(index);  // reset by the browser
            return;
        }
        run(index, actions);
        // A short read means the socket is empty for now, so there is no point in another round.
        if (n < static_cast<ssize_t>(sizeof gReadBuffer))
            return;
    }
}

void ProxyEngine::readServer(int index) {
    ConnSlot& s = connSlots[index];
    const quint32 generation = s.generation;
    for (int round = 0; round < 4; ++round) {
        if (s.generation != generation || !s.inUse || s.server.fd < 0 || s.server.readEnded)
            return;
        // While splicing, server bytes go through the pipe instead of gReadBuffer.
        if (s.spliceActive) {
            pumpSplice(index);
            return;
        }
        // Same back-pressure as for the browser: server reading pauses while the browser queue is
        // full.
        if (!s.exchange->wantsServerBytes(s.browser.queued()))
            return;
        const ssize_t n = ::recv(s.server.fd, gReadBuffer, sizeof gReadBuffer, MSG_DONTWAIT);
        Actions actions;
        if (n > 0) {
            AckNow(s.server.fd);
            s.exchange->onServerData(QByteArray(gReadBuffer, n), now(), actions);
        } else if (n == 0) {
            s.server.readEnded = true;
            s.exchange->onServerEnd(now(), actions);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return;
        } else {
            const int error = errno;
            // An error ends reading like an orderly close, but the exchange hears it as an error.
            s.server.readEnded = true;
            s.exchange->onServerError(
                error, ToByteText(QString::fromLocal8Bit(std::strerror(error))), now(), actions);
        }
        run(index, actions);
        if (n < static_cast<ssize_t>(sizeof gReadBuffer))
            return;
    }
}

// Moves server bytes through the pipe while both sides take them; reports
// what reached the browser.
void ProxyEngine::pumpSplice(int index) {
    ConnSlot& s = connSlots[index];
    const quint32 generation = s.generation;
    bool serverEnded = false;
    for (;;) {
        bool moved = false;
        // spliceFill 0 means no more bytes may be fetched; negative means no limit; positive is
        // the count still owed. Example: 1000 owed and Fill moves 600, so 400 remain.
        if (s.spliceFill != 0 && s.splice->Room() > 0 && !s.server.readEnded) {
            const qint64 max = s.spliceFill < 0 ? SpliceRelay::kPipeBytes : s.spliceFill;
            const ssize_t n = s.splice->Fill(s.server.fd, max);
            if (n > 0) {
                moved = true;
                if (s.spliceFill > 0)
                    s.spliceFill -= n;
                AckNow(s.server.fd);
            } else if (n == 0) {
                s.server.readEnded = true;
                serverEnded = true;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                s.server.readEnded = true;
                serverEnded = true;
            }
        }
        // The pipe is drained only when the ordinary browser queue is empty, so bytes reach the
        // browser in their original order.
        if (s.browser.queued() == 0 && s.splice->Pending() > 0) {
            const ssize_t n = s.splice->Drain(s.browser.fd);
            if (n > 0) {
                moved = true;
                Actions actions;
                s.exchange->onServerSpliced(n, now(), actions);
                run(index, actions);
                if (s.generation != generation || !s.inUse)
                    return;
                // Once the exchange stops splicing, the remaining server bytes go back through
                // readServer.
                if (!s.exchange->splicing()) {
                    s.spliceActive = false;  // the answer is complete
                    return;
                }
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                ResetProx(index);  // the browser has gone
                return;
            }
        }
        if (!s.spliceActive)
            return;  // the answer is complete
        // Only when the pipe is empty is the server's end passed on, so no spliced bytes are lost
        // behind it.
        if (serverEnded && s.splice->Pending() == 0) {
            s.spliceActive = false;
            Actions actions;
            s.exchange->onServerEnd(now(), actions);
            run(index, actions);
            return;
        }
        // Loops while something moves; a pass with no progress waits for the next epoll event.
        if (!moved)
            return;
    }
}

void ProxyEngine::updateInterest(int index) {
    ConnSlot& s = connSlots[index];
    if (!s.inUse)
        return;
    const Exchange& ex = *s.exchange;
    quint32 b = 0;
    // Browser reading is watched only while the exchange accepts more, given what is still queued
    // for the server.
    if (!s.browser.readEnded && !s.endWhenDrained && ex.wantsBrowserBytes(s.server.queued()))
        b |= EPOLLIN;
    if (s.browser.queued() > 0 || (s.spliceActive && s.splice->Pending() > 0))
        b |= EPOLLOUT;
    watch(index, s.browser, false, b);
    if (s.server.fd >= 0) {
        quint32 v = 0;
        if (s.server.connecting || s.server.queued() > 0)
            v |= EPOLLOUT;
        // A server still connecting is never watched for reading; while splicing, reading depends
        // on room in the pipe and bytes still owed.
        if (!s.server.connecting && !s.server.readEnded &&
            (s.spliceActive ? (s.spliceFill != 0 && s.splice->Room() > 0)
                            : ex.wantsServerBytes(s.browser.queued())))
            v |= EPOLLIN;
        watch(index, s.server, true, v);
    }
}

void ProxyEngine::watch(int index, SlotSide& side, bool isServer, quint32 events) {
    // The high bit marks a descriptor already in the epoll set; an unchanged mask skips the system
    // call.
    if (side.fd < 0 || side.events == (events | 0x80000000u))
        return;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = Tag(index, isServer, connSlots[index].generation);
    // Known descriptors are modified, new ones added; a closed descriptor has already left the set
    // by itself.
    const bool added = side.events & 0x80000000u;
    ::epoll_ctl(epollFd_, added ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, side.fd, &ev);
    side.events = events | 0x80000000u;
}

// ---- time -------------------------------------------------------------------

void ProxyEngine::sweep() {
    // One time stamp serves the whole pass, so every slot is judged against the same moment.
    const qint64 t = now();
    for (size_t i = 0; i < connSlots.size(); ++i) {
        if (!connSlots[i].inUse)
            continue;
        Actions actions;
        connSlots[i].exchange->onTick(t, actions);
        if (!actions.empty())
            run(static_cast<int>(i), actions);
    }
    // Slots released during the pass are offered to waiting connections first.
    serveWaiting();
    // Whoever is still waiting after kSlotWaitMs gets the 503 page, oldest first.
    while (!waiting_.empty() && t - waiting_.front().sinceMs >= kSlotWaitMs) {
        refuseBusy(waiting_.front().fd);
        waiting_.pop_front();
    }
}

void ProxyEngine::refreshPolicy() {
    HeaderPolicy policy = policySource_();
    // The policy is compiled only on the first call or when it differs from the last one seen.
    if (!compiledValid_ || !(policy == lastPolicy_)) {
        // A new object, not an assignment: notes of earlier requests keep the
        // policy those requests met.
        compiled_ = std::make_shared<const CompiledPolicy>(CompiledPolicy::From(policy));
        lastPolicy_ = std::move(policy);
        compiledValid_ = true;
        local_.policy = compiled_;
        syncRemote();
    }
}
