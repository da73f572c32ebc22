#pragma once

#include <QByteArray>
#include <QObject>
#include <QtGlobal>

#include <sys/types.h>

class QSocketNotifier;

// Moves a server's bytes to the browser inside the system: splice(2) takes
// them from the server's socket into a pipe and from the pipe into the
// browser's socket, so they are never copied into and out of this process.
// On loopback that removes most of the work per byte of a large download.
//
// The relay owns the server's descriptor (handed over by its socket control)
// and a copy of the browser's, and reads the server only while the pipe has
// room: a slow browser holds the server back through TCP, and what waits in
// the pipe is bounded by its size. Bytes go to the browser only while the
// gate is open, so that whatever the browser's socket control still holds
// goes out first. In a tunnel the browser's bytes for the server are handed
// to the relay, which now owns the server's socket, and queued while that
// socket is full.
//
// Whenever something changed (bytes moved either way, the server finished, a
// socket could not be sent to) it raises Progress; the owner reads the state
// and may Close the relay, even from inside that event.
class SpliceRelay : public QObject {
    Q_OBJECT
public:
    // What the pipe may hold: the order of what the buffered path lets queue
    // towards one browser.
    static constexpr int kPipeBytes = 512 * 1024;

    // Whether this system can splice between sockets (tried once, on a socket
    // pair of our own, the first time it is asked), and it is not turned off.
    static bool Available();
    // Turns the relay off (or on again) for this process: the buffered path
    // then carries every answer. For tests of both paths.
    static void SetAllowed(bool allowed);

    // Makes the pipe and a copy of `browserFd`, which stays its owner's.
    SpliceRelay(int index, int browserFd, QObject* parent = nullptr);
    ~SpliceRelay() override;

    bool isValid() const { return pipeRead_ >= 0 && browserFd_ >= 0; }
    // Takes ownership of `serverFd` and starts watching both sockets; nothing
    // is raised from inside this call.
    void Start(int serverFd);
    void SetGateOpen(bool open);
    qint64 Pending() const { return inPipe_; }         // taken from the server, not yet sent
    qint64 Moved() const { return moved_; }            // sent to the browser in all
    bool ServerEnded() const { return serverEnded_; }  // closed or reset by the server
    // Sends `data` to the server after what was handed over before; nothing
    // is raised from inside this call.
    void SendToServer(const QByteArray& data);
    qint64 QueuedToServer() const { return toServer_.size() - toServerSent_; }
    // A system error number from sending to either side; the relay then stops.
    int Failure() const { return failure_; }
    // Closes the server connection (with a reset when everything sent to it
    // was acknowledged) and stops; raises nothing more. Safe from inside
    // Progress.
    void Close();

signals:
    void Progress(int index);

private:
    void pump();
    void updateNotifiers();
    ssize_t spliceToBrowser(qint64 bytes);
    bool flushToServer();  // true when some bytes went out
    void fail(int error);

    int index_;
    int serverFd_ = -1;
    int browserFd_ = -1;
    int pipeRead_ = -1;
    int pipeWrite_ = -1;
    qint64 capacity_ = 0;
    qint64 inPipe_ = 0;
    qint64 moved_ = 0;
    bool serverEnded_ = false;
    bool gateOpen_ = false;
    bool closed_ = false;
    bool blockPipeSignal_ = true;  // SIGPIPE is not ignored by this process
    int failure_ = 0;
    QSocketNotifier* readable_ = nullptr;
    QSocketNotifier* writable_ = nullptr;
    QSocketNotifier* serverWritable_ = nullptr;
    QByteArray toServer_;
    qsizetype toServerSent_ = 0;
};
