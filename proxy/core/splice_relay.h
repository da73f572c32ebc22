#pragma once

#include <QtGlobal>

#include <sys/types.h>

// One way of carrying out "send to the browser" for a long answer body: the
// server's bytes go through a pipe with splice(2), from the server's socket
// into the pipe and from the pipe into the browser's socket, so they are
// never copied into and out of this process. On loopback that removes most
// of the work per byte of a large download. What waits in the pipe is
// bounded by its size, so a slow browser holds the server back through TCP.
class SpliceRelay {
public:
    static constexpr int kPipeBytes = 512 * 1024;

    // Whether this system can splice between sockets (tried once, on a socket
    // pair of our own, the first time it is asked), and it is not turned off.
    static bool Available();
    // Turns the relay off (or on again) for this process: the buffered path
    // then carries every answer. For tests of both paths.
    static void SetAllowed(bool allowed);

    SpliceRelay();
    ~SpliceRelay();
    SpliceRelay(const SpliceRelay&) = delete;
    SpliceRelay& operator=(const SpliceRelay&) = delete;

    bool isValid() const { return pipeRead_ >= 0; }
    qint64 Pending() const { return inPipe_; }  // taken from the server, not yet sent
    qint64 Room() const { return capacity_ - inPipe_; }
    // Moves up to `max` bytes from `fromFd` into the pipe: the count, 0 at the
    // end of the server's bytes, -1 with errno set (EAGAIN: nothing there yet).
    ssize_t Fill(int fromFd, qint64 max);
    // Moves what the pipe holds into `toFd`, as far as it takes it.
    ssize_t Drain(int toFd);

private:
    int pipeRead_ = -1;
    int pipeWrite_ = -1;
    qint64 capacity_ = 0;
    qint64 inPipe_ = 0;
};
