#include "core/splice_relay.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "core/reset_on_close.h"

namespace {

constexpr unsigned kSpliceFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;

bool gAllowed = true;
int gSupported = -1;  // not tried yet

// One byte through a socket pair and a pipe and back: a kernel or a sandbox
// without splice for sockets fails here, not in the middle of an answer.
bool TrySplice() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        return false;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    char byte = 'x';
    bool ok = ::write(pair[0], &byte, 1) == 1 &&
              ::splice(pair[1], nullptr, pipe[1], nullptr, 1, kSpliceFlags) == 1 &&
              ::splice(pipe[0], nullptr, pair[1], nullptr, 1, kSpliceFlags) == 1;
    byte = 0;
    ok = ok && ::read(pair[0], &byte, 1) == 1 && byte == 'x';
    for (int fd : {pair[0], pair[1], pipe[0], pipe[1]})
        ::close(fd);
    return ok;
}

void CloseDescriptor(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

bool SpliceRelay::Available() {
    if (!gAllowed)
        return false;
    if (gSupported < 0)
        gSupported = TrySplice() ? 1 : 0;
    return gSupported == 1;
}

void SpliceRelay::SetAllowed(bool allowed) {
    gAllowed = allowed;
}

SpliceRelay::SpliceRelay(int index, int browserFd, QObject* parent)
    : QObject(parent), index_(index) {
    int pipe[2];
    if (browserFd < 0 || ::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The default pipe (64 KiB) would take many more calls per megabyte; a
    // system that refuses the larger size still relays, in smaller steps.
    ::fcntl(pipe[1], F_SETPIPE_SZ, kPipeBytes);
    capacity_ = ::fcntl(pipe[1], F_GETPIPE_SZ);
    browserFd_ = ::fcntl(browserFd, F_DUPFD_CLOEXEC, 0);
    if (capacity_ <= 0 || browserFd_ < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        CloseDescriptor(browserFd_);
        return;
    }
    pipeRead_ = pipe[0];
    pipeWrite_ = pipe[1];
    struct sigaction current {};
    ::sigaction(SIGPIPE, nullptr, &current);
    blockPipeSignal_ = current.sa_handler != SIG_IGN;
}

SpliceRelay::~SpliceRelay() {
    Close();
}

void SpliceRelay::Start(int serverFd) {
    serverFd_ = serverFd;
    readable_ = new QSocketNotifier(serverFd_, QSocketNotifier::Read, this);
    writable_ = new QSocketNotifier(browserFd_, QSocketNotifier::Write, this);
    serverWritable_ = new QSocketNotifier(serverFd_, QSocketNotifier::Write, this);
    serverWritable_->setEnabled(false);
    connect(readable_, &QSocketNotifier::activated, this, &SpliceRelay::pump);
    connect(writable_, &QSocketNotifier::activated, this, &SpliceRelay::pump);
    connect(serverWritable_, &QSocketNotifier::activated, this, [this] {
        const bool sent = flushToServer();
        if (!closed_ && (sent || failure_ != 0))
            emit Progress(index_);
    });
    updateNotifiers();
}

void SpliceRelay::SendToServer(const QByteArray& data) {
    if (closed_ || failure_ != 0 || serverFd_ < 0 || data.isEmpty())
        return;
    if (QueuedToServer() == 0) {
        toServer_ = data;
        toServerSent_ = 0;
    } else {
        toServer_.append(data);
    }
    flushToServer();
}

bool SpliceRelay::flushToServer() {
    bool sent = false;
    while (failure_ == 0 && QueuedToServer() > 0) {
        const ssize_t n =
            ::send(serverFd_, toServer_.constData() + toServerSent_,
                   static_cast<size_t>(QueuedToServer()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            toServerSent_ += n;
            sent = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else {
            fail(n < 0 ? errno : EPIPE);
        }
    }
    if (QueuedToServer() == 0) {
        toServer_.clear();
        toServerSent_ = 0;
    }
    updateNotifiers();
    return sent;
}

// Called where raising Progress could run the owner inside its own call: the
// owner hears of the failure from the event loop.
void SpliceRelay::fail(int error) {
    failure_ = error;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!closed_)
                emit Progress(index_);
        },
        Qt::QueuedConnection);
}

void SpliceRelay::SetGateOpen(bool open) {
    gateOpen_ = open;
    updateNotifiers();  // the browser's socket is usually writable: sending resumes at once
}

void SpliceRelay::updateNotifiers() {
    if (closed_ || !readable_)
        return;
    const bool running = failure_ == 0;
    readable_->setEnabled(running && !serverEnded_ && inPipe_ < capacity_);
    writable_->setEnabled(running && gateOpen_ && inPipe_ > 0);
    serverWritable_->setEnabled(running && QueuedToServer() > 0);
}

ssize_t SpliceRelay::spliceToBrowser(qint64 bytes) {
    const auto length = static_cast<size_t>(bytes);
    if (!blockPipeSignal_)
        return ::splice(pipeRead_, nullptr, browserFd_, nullptr, length, kSpliceFlags);
    // Sending to a browser that has gone raises SIGPIPE, which would end the
    // program: it is held back for this call and, when ours, taken away.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t n = ::splice(pipeRead_, nullptr, browserFd_, nullptr, length, kSpliceFlags);
    const int error = errno;
    if (n < 0 && error == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return n;
}

void SpliceRelay::pump() {
    if (closed_ || failure_ != 0)
        return;
    bool changed = false;
    // A turn moves a few pipes' worth at most, so that one fast download does
    // not keep the other connections waiting for the event loop.
    qint64 budget = 4 * capacity_;
    while (budget > 0) {
        bool progress = false;
        if (!serverEnded_ && inPipe_ < capacity_) {
            const ssize_t n = ::splice(serverFd_, nullptr, pipeWrite_, nullptr,
                                       static_cast<size_t>(capacity_ - inPipe_), kSpliceFlags);
            if (n > 0) {
                inPipe_ += n;
                progress = true;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // A reset ends the answer like a close: what came before it
                // still goes to the browser, as on the buffered path.
                serverEnded_ = true;
                changed = true;
            }
        }
        if (gateOpen_ && inPipe_ > 0) {
            const ssize_t n = spliceToBrowser(inPipe_);
            if (n > 0) {
                inPipe_ -= n;
                moved_ += n;
                budget -= n;
                progress = changed = true;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                failure_ = n == 0 ? EPIPE : errno;
                changed = true;
                break;
            }
        }
        if (!progress)
            break;
    }
    updateNotifiers();
    if (changed)
        emit Progress(index_);
}

void SpliceRelay::Close() {
    if (closed_)
        return;
    closed_ = true;
    // The notifiers may be the ones whose event is running: they are only
    // switched off here and go with this object.
    if (readable_)
        readable_->setEnabled(false);
    if (writable_)
        writable_->setEnabled(false);
    if (serverWritable_)
        serverWritable_->setEnabled(false);
    // Bytes still queued for the server would be thrown away by a reset.
    if (QueuedToServer() == 0)
        ArmResetOnClose(serverFd_);
    CloseDescriptor(serverFd_);
    CloseDescriptor(browserFd_);
    CloseDescriptor(pipeRead_);
    CloseDescriptor(pipeWrite_);
}
