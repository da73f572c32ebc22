/*
 * Reads an HTTP/1.x answer head. It finds where the head ends in a growing buffer, parses the
 * status line and framing headers into an AnswerHead that says how the body is delimited and
 * whether the server connection can be reused, and rewrites the head for the browser without
 * connection-scoped lines. Parsing works on QByteArrayView slices of the caller's bytes, comparing
 * names with EqualsLower against lower-case names; only the rewritten head is a new buffer.
 */
#include "core/answer_head.h"

#include <QList>

#include "core/body_framing.h"
#include "core/byte_text.h"

namespace {

// Strips spaces, tabs and CRs at both ends, so a CRLF line's CR goes with the whitespace: "
// close\r" becomes "close".
QByteArrayView Trim(QByteArrayView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r'))
        --e;
    return text.sliced(b, e - b);
}

// Tests each comma-separated element, the one after the last comma included, each trimmed before
// comparing.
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
    // Starts at 1 or more because each test looks back at i-1; a head ends at LF LF or LF CR LF,
    // so "\r\n\r\n" matches at its last LF and the result is the offset just past it.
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
    // The status line is the first line, trimmed; with no LF the whole head is the status line.
    const QByteArrayView statusLine = Trim(lineEnd < 0 ? head : head.first(lineEnd));
    // "HTTP/1.x NNN reason"
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || statusLine[8] != ' ')
        return a;
    // Only "HTTP/1.0" closes by default; any other minor digit is taken as 1.1. In "HTTP/1.1 200
    // OK", index 8 is the space and 9 to 11 are "200".
    const bool http11 = statusLine[7] != '0';
    for (int k = 9; k < 12; ++k)
        if (statusLine[k] < '0' || statusLine[k] > '9')
            return a;
    // After the three digits only a space or the end may follow, so "HTTP/1.1 2000" is rejected.
    if (statusLine.size() > 12 && statusLine[12] != ' ')
        return a;
    a.status = (statusLine[9] - '0') * 100 + (statusLine[10] - '0') * 10 + (statusLine[11] - '0');
    // A status under 100 returns invalid with `status` already set.
    if (a.status < 100)
        return a;
    bool close = !http11, chunked = false, haveLength = false, haveEncoding = false;
    qint64 length = 0;
    // Each pass takes the line after the previous LF; lines with no colon or a leading one are
    // skipped.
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
            // A value ParseLength refuses, or two different lengths, makes the head invalid; an
            // identical repeat is accepted.
            const qint64 v = ParseLength(value);
            if (v < 0 || (haveLength && v != length))
                return a;  // no sound way to tell where this answer ends
            haveLength = true;
            length = v;
        } else if (EqualsLower(name, "transfer-encoding")) {
            haveEncoding = true;
            const qsizetype comma = value.lastIndexOf(',');
            // Only the last coding counts: "gzip, chunked" is chunked, "chunked, gzip" is not, and
            // each Transfer-Encoding line replaces the previous verdict.
            chunked = EqualsLower(Trim(comma < 0 ? value : value.sliced(comma + 1)), "chunked");
        } else if (EqualsLower(name, "connection")) {
            // Within one line close wins over keep-alive; a later Connection line can reverse an
            // earlier one.
            if (HasToken(value, "close"))
                close = true;
            else if (HasToken(value, "keep-alive"))
                close = false;
        }
    }
    a.valid = true;
    // Order: no-body cases first, then Transfer-Encoding over Content-Length, then the length,
    // else until close; e.g. a HEAD answer declaring Content-Length 500 gets Body::None.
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
    // Reuse needs both: no close, and a body whose end is known without closing.
    a.keepAlive = !close && a.body != AnswerHead::Body::UntilClose;
    return a;
}

QByteArray ForwardedAnswerHead(QByteArrayView head, bool closeBrowser) {
    // Lines with their own ends, so that what passes keeps its bytes.
    QList<QByteArrayView> lines;
    // Each line keeps its LF, so kept lines are copied with their own CRLF or LF.
    for (qsizetype start = 0; start < head.size();) {
        const qsizetype nl = head.sliced(start).indexOf('\n');
        const qsizetype end = nl < 0 ? head.size() : start + nl + 1;
        lines.append(head.sliced(start, end - start));
        start = end;
    }
    // Fewer than two lines is a head with no header lines: returned as is, with no close line even
    // when `closeBrowser` is set.
    if (lines.size() < 2)
        return head.toByteArray();
    // The blank line is set aside so that any added line goes before it.
    const QByteArrayView blank = lines.takeLast();
    auto nameOf = [](QByteArrayView line) {
        const qsizetype colon = line.indexOf(':');
        return colon < 0 ? QByteArrayView() : Trim(line.first(colon));
    };
    auto valueOf = [](QByteArrayView line) {
        if (line.endsWith('\n'))
            line.chop(1);  // Trim takes the CR; the LF is the line's end
        const qsizetype colon = line.indexOf(':');
        return colon < 0 ? QByteArrayView() : Trim(line.sliced(colon + 1));
    };
    QList<QByteArray> listed;  // the names the server's Connection lines list, lower-cased
    // Starts at 1 to skip the status line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!EqualsLower(nameOf(lines[i]), "connection"))
            continue;
        const QByteArrayView value = valueOf(lines[i]);
        qsizetype start = 0;
        while (start <= value.size()) {
            const qsizetype comma = value.sliced(start).indexOf(',');
            const qsizetype end = comma < 0 ? value.size() : start + comma;
            const QByteArrayView token = Trim(value.sliced(start, end - start));
            if (!token.isEmpty())
                listed.append(token.toByteArray().toLower());
            if (comma < 0)
                break;
            start = end + 1;
        }
    }
    QByteArray out;
    // 19 is the length of "Connection: close\r\n".
    out.reserve(head.size() + 19);
    out.append(lines[0]);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView name = nameOf(lines[i]);
        bool hop = EqualsLower(name, "connection") || EqualsLower(name, "keep-alive") ||
                   EqualsLower(name, "proxy-connection");
        // A listed name drops its line unless it is Transfer-Encoding or Content-Length, so
        // listing those in Connection cannot remove the framing.
        for (qsizetype k = 0; !hop && k < listed.size(); ++k) {
            // Never the framing: the body is relayed exactly as the server framed it.
            hop = !name.isEmpty() && !EqualsLower(name, "transfer-encoding") &&
                  !EqualsLower(name, "content-length") &&
                  EqualsLower(name, listed[k]);
        }
        if (!hop)
            out.append(lines[i]);
    }
    // Added after all kept lines, just before the blank line.
    if (closeBrowser)
        out.append("Connection: close\r\n");
    out.append(blank);
    return out;
}
