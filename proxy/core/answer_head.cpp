#include "core/answer_head.h"

#include "core/body_framing.h"
#include "core/byte_text.h"

namespace {

QByteArrayView Trim(QByteArrayView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r'))
        --e;
    return text.sliced(b, e - b);
}

bool HasToken(QByteArrayView list, QByteArrayView lower) {
    qsizetype start = 0;
    while (start <= list.size()) {
        qsizetype comma = list.sliced(start).indexOf(',');
        const qsizetype end = comma < 0 ? list.size() : start + comma;
        if (EqualsLower(Trim(list.sliced(start, end - start)), lower))
            return true;
        if (comma < 0)
            break;
        start = end + 1;
    }
    return false;
}

}  // namespace

qsizetype FindAnswerHeadEnd(QByteArrayView bytes, qsizetype from) {
    for (qsizetype i = qMax<qsizetype>(1, from); i < bytes.size(); ++i) {
        if (bytes[i] != '\n')
            continue;
        if (bytes[i - 1] == '\n')
            return i + 1;
        if (bytes[i - 1] == '\r' && i >= 2 && bytes[i - 2] == '\n')
            return i + 1;
    }
    return -1;
}

AnswerHead ParseAnswerHead(QByteArrayView head, bool requestWasHead) {
    AnswerHead a;
    qsizetype lineEnd = head.indexOf('\n');
    const QByteArrayView statusLine = Trim(lineEnd < 0 ? head : head.first(lineEnd));
    // "HTTP/1.x NNN reason"
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || statusLine[8] != ' ')
        return a;
    const bool http11 = statusLine[7] != '0';
    for (int k = 9; k < 12; ++k)
        if (statusLine[k] < '0' || statusLine[k] > '9')
            return a;
    if (statusLine.size() > 12 && statusLine[12] != ' ')
        return a;
    a.status = (statusLine[9] - '0') * 100 + (statusLine[10] - '0') * 10 + (statusLine[11] - '0');
    if (a.status < 100)
        return a;
    bool close = !http11, chunked = false, haveLength = false, haveEncoding = false;
    qint64 length = 0;
    while (lineEnd >= 0) {
        const qsizetype start = lineEnd + 1;
        lineEnd = head.sliced(start).indexOf('\n');
        if (lineEnd >= 0)
            lineEnd += start;
        const QByteArrayView line =
            head.sliced(start, (lineEnd < 0 ? head.size() : lineEnd) - start);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = Trim(line.sliced(colon + 1));
        if (EqualsLower(name, "content-length")) {
            const qint64 v = ParseLength(value);
            if (v < 0 || (haveLength && v != length))
                return a;  // no sound way to tell where this answer ends
            haveLength = true;
            length = v;
        } else if (EqualsLower(name, "transfer-encoding")) {
            haveEncoding = true;
            const qsizetype comma = value.lastIndexOf(',');
            chunked = EqualsLower(Trim(comma < 0 ? value : value.sliced(comma + 1)), "chunked");
        } else if (EqualsLower(name, "connection")) {
            if (HasToken(value, "close"))
                close = true;
            else if (HasToken(value, "keep-alive"))
                close = false;
        }
    }
    a.valid = true;
    if (requestWasHead || a.status < 200 || a.status == 204 || a.status == 304) {
        a.body = AnswerHead::Body::None;
    } else if (haveEncoding) {
        // A body whose last coding is not chunked ends when the server closes.
        a.body = chunked ? AnswerHead::Body::Chunked : AnswerHead::Body::UntilClose;
    } else if (haveLength) {
        a.body = AnswerHead::Body::Length;
        a.length = length;
    } else {
        a.body = AnswerHead::Body::UntilClose;
    }
    a.keepAlive = !close && a.body != AnswerHead::Body::UntilClose;
    return a;
}
