#include "core/splice_relay.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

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

SpliceRelay::SpliceRelay() {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The default pipe (64 KiB) would take many more calls per megabyte; a
    // system that refuses the larger size still relays, in smaller steps.
    ::fcntl(pipe[1], F_SETPIPE_SZ, kPipeBytes);
    capacity_ = ::fcntl(pipe[1], F_GETPIPE_SZ);
    if (capacity_ <= 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return;
    }
    pipeRead_ = pipe[0];
    pipeWrite_ = pipe[1];
}

SpliceRelay::~SpliceRelay() {
    if (pipeRead_ >= 0)
        ::close(pipeRead_);
    if (pipeWrite_ >= 0)
        ::close(pipeWrite_);
}

ssize_t SpliceRelay::Fill(int fromFd, qint64 max) {
    const qint64 room = qMin(max, Room());
    if (room <= 0) {
        errno = EAGAIN;
        return -1;
    }
    const ssize_t n =
        ::splice(fromFd, nullptr, pipeWrite_, nullptr, static_cast<size_t>(room), kSpliceFlags);
    if (n > 0)
        inPipe_ += n;
    return n;
}

ssize_t SpliceRelay::Drain(int toFd) {
    if (inPipe_ == 0)
        return 0;
    const ssize_t n =
        ::splice(pipeRead_, nullptr, toFd, nullptr, static_cast<size_t>(inPipe_), kSpliceFlags);
    if (n > 0)
        inPipe_ -= n;
    return n;
}
