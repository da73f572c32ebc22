/*
 * Finds where an HTTP message body ends, for a body of declared length or a chunked one, and reads
 * which of the two a request head declares. ParseBodyLength scans the header lines for
 * Content-Length and Transfer-Encoding and returns the kind and length, or a reason to refuse. The
 * caller then calls startLength or startChunked on a BodyFraming and feeds it bytes through take.
 * BodyFraming keeps its position between calls, so a body may arrive split at any byte, and once
 * it is Done or Failed take consumes nothing more.
 */
#include "core/body_framing.h"

#include <QList>
#include <limits>

#include "core/byte_text.h"

namespace {

// One cap shared by chunk extensions and trailer lines over a whole body: trailerBytes_ is cleared
// only by reset, not per line or per chunk.
constexpr qint64 kMaxTrailer = 64 * 1024;

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArrayView TrimBlanks(QByteArrayView text);

}  // namespace

// Accepts 1 to 19 ASCII digits with no sign or blanks; 20 digits already exceed 2^63-1, so longer
// text is refused before the loop. The check before each step stops overflow: with v =
// 922337203685477580 and d = 8, (max - 8) / 10 is 922337203685477579, which is less than v, so -1
// is returned; with d = 7 the result is exactly the maximum.
qint64 ParseLength(QByteArrayView value) {
    if (value.isEmpty() || value.size() > 19)
        return -1;
    qint64 v = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return -1;
        const int d = c - '0';
        if (v > (std::numeric_limits<qint64>::max() - d) / 10)
            return -1;
        v = v * 10 + d;
    }
    return v;
}

namespace {

QByteArrayView TrimBlanks(QByteArrayView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    return text.sliced(b, e - b);
}

}  // namespace

// reset comes first so that counters from an earlier body do not carry over; a length of 0 is
// complete at once, and take then returns 0.
void BodyFraming::startLength(qint64 length) {
    reset();
    kind_ = Kind::Length;
    remaining_ = length;
    state_ = length > 0 ? State::Data : State::Done;
}

void BodyFraming::startChunked() {
    reset();
    kind_ = Kind::Chunked;
    state_ = State::Size;
}

// Advances one state step at a time and returns how many bytes belong to the body, always a prefix
// of the n given; bytes after the end are left to the caller. For example "1A\r\n" builds the size
// 26 in Size, and SizeLf moves to Data with remaining_ = 26; after 26 bytes DataCr and DataLf
// expect CRLF and return to Size. "0\r\n\r\n" goes through TrailerStart and FinalLf to Done.
qint64 BodyFraming::take(const char* data, qint64 n) {
    qint64 i = 0;
    while (i < n) {
        switch (state_) {
            case State::Done:
            case State::Failed:
                return i;
            case State::Data: {
                const qint64 part = qMin(remaining_, n - i);
                i += part;
                remaining_ -= part;
                if (remaining_ == 0)
                    state_ = kind_ == Kind::Length ? State::Done : State::DataCr;
                break;
            }
            case State::Size: {
                const char c = data[i++];
                const int v = HexValue(c);
                if (v >= 0) {
                    // Refuses a size whose next digit would push it past 2^63-1.
                    if (chunkSize_ > (std::numeric_limits<qint64>::max() - v) / 16) {
                        state_ = State::Failed;
                        break;
                    }
                    chunkSize_ = chunkSize_ * 16 + v;
                    // sizeDigits_ makes a separator or CR before any digit fail, so an empty size
                    // line is refused.
                    ++sizeDigits_;
                } else if (sizeDigits_ > 0 && (c == ';' || c == ' ' || c == '\t')) {
                    state_ = State::SizeExt;
                } else if (sizeDigits_ > 0 && c == '\r') {
                    state_ = State::SizeLf;
                } else {
                    state_ = State::Failed;
                }
                break;
            }
            // Extensions are skipped unread up to the CR; a bare LF in them fails, and each byte
            // counts toward kMaxTrailer.
            case State::SizeExt: {
                const char c = data[i++];
                if (c == '\r')
                    state_ = State::SizeLf;
                else if (c == '\n' || ++trailerBytes_ > kMaxTrailer)
                    state_ = State::Failed;
                break;
            }
            case State::SizeLf:
                if (data[i++] != '\n') {
                    state_ = State::Failed;
                } else if (chunkSize_ == 0) {
                    state_ = State::TrailerStart;
                } else {
                    remaining_ = chunkSize_;
                    state_ = State::Data;
                }
                break;
            case State::DataCr:
                state_ = data[i++] == '\r' ? State::DataLf : State::Failed;
                break;
            case State::DataLf:
                if (data[i++] == '\n') {
                    state_ = State::Size;
                    chunkSize_ = 0;
                    sizeDigits_ = 0;
                } else {
                    state_ = State::Failed;
                }
                break;
            // A CR at the start of a line begins the empty line that ends the trailers; any other
            // byte opens a trailer field, and TrailerLine counts its bytes up to its LF.
            case State::TrailerStart:
                state_ = data[i++] == '\r' ? State::FinalLf : State::TrailerLine;
                break;
            case State::TrailerLine:
                if (data[i++] == '\n')
                    state_ = State::TrailerStart;
                else if (++trailerBytes_ > kMaxTrailer)
                    state_ = State::Failed;
                break;
            case State::FinalLf:
                state_ = data[i++] == '\n' ? State::Done : State::Failed;
                break;
        }
    }
    return i;
}

// Only lines after the first CRLF are read, so the request line is never taken for a header, and a
// head without a CRLF yields Kind::None. Lines without a colon are skipped. A repeated
// Content-Length is accepted only with the same value. For example, "Transfer-Encoding: gzip,
// chunked" splits into "gzip" and " chunked", and the trimmed last coding makes the body chunked.
BodyLength ParseBodyLength(const QByteArray& head) {
    BodyLength result;
    bool haveLength = false, haveEncoding = false, chunked = false;
    qint64 length = 0;
    qsizetype start = head.indexOf("\r\n");
    while (start >= 0) {
        start += 2;
        qsizetype end = head.indexOf("\r\n", start);
        // The last line may lack a CRLF and then runs to the end of the head; start becomes -1
        // after it, which ends the loop.
        const qsizetype lineEnd = end < 0 ? head.size() : end;
        const qsizetype colonInLine =
            QByteArrayView(head.constData() + start, lineEnd - start).indexOf(':');
        const qsizetype colon = colonInLine < 0 ? -1 : start + colonInLine;
        if (colon >= 0) {
            const QByteArrayView name(head.constData() + start, colon - start);
            // Names match only exactly, because EqualsLower compares whole views; a name that
            // matches only once it is trimmed is refused below rather than ignored.
            const bool isLength = EqualsLower(name, "content-length");
            const bool isEncoding = EqualsLower(name, "transfer-encoding");
            if (!isLength && !isEncoding &&
                (EqualsLower(TrimBlanks(name), "content-length") ||
                 EqualsLower(TrimBlanks(name), "transfer-encoding"))) {
                result.kind = BodyLength::Kind::Invalid;
                result.reason = "A body length header has blanks around its name.";
                return result;
            }
            if (!isLength && !isEncoding) {
                start = end;
                continue;
            }
            const QByteArray value =
                TrimBlanks(QByteArrayView(head).sliced(colon + 1, lineEnd - colon - 1))
                    .toByteArray();
            if (isLength) {
                const qint64 v = ParseLength(value);
                if (v < 0) {
                    result.kind = BodyLength::Kind::Invalid;
                    result.reason =
                        "The Content-Length value is not a number from 0 to 9223372036854775807.";
                    return result;
                }
                if (haveLength && v != length) {
                    result.kind = BodyLength::Kind::Invalid;
                    result.reason = "The request declares two different Content-Length values.";
                    return result;
                }
                haveLength = true;
                length = v;
            } else if (isEncoding) {
                haveEncoding = true;
                // Only a body whose last coding is chunked can be delimited.
                const QList<QByteArray> codings = value.split(',');
                // Each Transfer-Encoding line overwrites chunked, so the last such line's last
                // coding decides.
                chunked = EqualsLower(TrimBlanks(codings.last()), "chunked");
            }
        }
        start = end;
    }
    // Transfer-Encoding is judged first: next to any Content-Length it is refused, whatever the
    // two values say.
    if (haveEncoding) {
        if (!chunked || haveLength) {
            result.kind = BodyLength::Kind::Invalid;
            result.reason = haveLength
                                ? "The request declares both Content-Length and Transfer-Encoding."
                                : "The request's Transfer-Encoding does not end in chunked.";
            return result;
        }
        result.kind = BodyLength::Kind::Chunked;
        return result;
    }
    if (haveLength) {
        result.kind = BodyLength::Kind::Length;
        result.length = length;
    }
    return result;
}
