#pragma once

#include <QByteArray>
#include <QtGlobal>

// Where a request body ends: after a declared Content-Length, or after the
// last chunk of a chunked body. Bytes past the end belong to the next request,
// so they are never sent to this request's server.
class BodyFraming {
public:
    enum class Kind { None, Length, Chunked };

    void reset() { *this = BodyFraming(); }
    void startLength(qint64 length);
    void startChunked();

    // How many of the `n` bytes at `data` belong to the body (a prefix).
    qint64 take(const char* data, qint64 n);

    // Body bytes still to come in a Length body.
    qint64 remainingLength() const {
        return kind_ == Kind::Length && state_ == State::Data ? remaining_ : 0;
    }
    // Counts `n` bytes of a Length body that went on without being looked at.
    void skipLength(qint64 n) {
        remaining_ -= n;
        if (remaining_ <= 0) {
            remaining_ = 0;
            state_ = State::Done;
        }
    }

    bool complete() const { return state_ == State::Done; }
    bool failed() const { return state_ == State::Failed; }
    Kind kind() const { return kind_; }

private:
    enum class State {
        Done,
        Data,
        Size,
        SizeExt,
        SizeLf,
        DataCr,
        DataLf,
        TrailerStart,
        TrailerLine,
        FinalLf,
        Failed
    };
    Kind kind_ = Kind::None;
    State state_ = State::Done;
    qint64 remaining_ = 0;  // data bytes left in the body or in the current chunk
    qint64 chunkSize_ = 0;
    int sizeDigits_ = 0;
    qint64 trailerBytes_ = 0;
};

// What a request head says about its body, read from its header lines.
struct BodyLength {
    enum class Kind { None, Length, Chunked, Invalid } kind = Kind::None;
    qint64 length = 0;
    QByteArray reason;  // for Invalid: why the head is refused
};
BodyLength ParseBodyLength(const QByteArray& head);

// A Content-Length value: decimal digits only, up to 2^63-1; -1 otherwise.
qint64 ParseLength(QByteArrayView value);
