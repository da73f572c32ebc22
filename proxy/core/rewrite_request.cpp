#include "core/rewrite_request.h"

#include "core/byte_text.h"
#include "core/pattern_match.h"
#include "core/request_log.h"

namespace {

RewriteResult Fail(ConnSlot& slot, const char* reason) {
    slot.strHost.clear();  // a refused head must never lead to a connection
    return {false, QByteArray(reason)};
}

QByteArray TrimSpaces(QByteArrayView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    return text.sliced(b, e - b).toByteArray();
}

bool StartsWithHttpScheme(const QByteArray& url) {
    return url.size() >= 7 && LowerBytes(url.left(7)) == "http://";
}

}  // namespace

bool SplitHostPort(const QByteArray& authority, int defaultPort, QByteArray* host, int* port) {
    QByteArray portText;
    bool hasPort = false;
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0)
            return false;
        *host = authority.mid(1, close - 1);
        const QByteArray rest = authority.mid(close + 1);
        if (!rest.isEmpty()) {
            if (rest[0] != ':')
                return false;
            portText = rest.mid(1);
            hasPort = true;
        }
    } else {
        const qsizetype colon = authority.lastIndexOf(':');
        if (colon < 0) {
            *host = authority;
        } else {
            *host = authority.left(colon);
            portText = authority.mid(colon + 1);
            hasPort = true;
        }
    }
    if (host->isEmpty())
        return false;
    if (!hasPort) {
        *port = defaultPort;
        return true;
    }
    if (portText.isEmpty() || portText.size() > 5)
        return false;
    int value = 0;
    for (char c : portText) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

RewriteResult RewriteRequest(ConnSlot& slot, const HeaderPolicy& policy, RequestLog* log) {
    return RewriteRequest(slot, CompiledPolicy::From(policy), log);
}

RewriteResult RewriteRequest(ConnSlot& slot, const CompiledPolicy& policy, RequestLog* log) {
    slot.strRequest.clear();
    slot.strHost.clear();
    slot.isTunnel = false;
    const QByteArray& head = slot.strHeader;
    if (head.isEmpty())
        return Fail(slot, "The request is empty.");

    const bool logging = policy.logHeaders && log && log->isOpen();
    qsizetype lineEnd = head.indexOf("\r\n");
    const QByteArrayView requestLine(head.constData(), lineEnd < 0 ? head.size() : lineEnd);

    QByteArray headers;
    headers.reserve(head.size() + 64);
    QByteArray hostValue;
    bool hostSeen = false;
    QByteArray lowerLine;
    while (lineEnd >= 0) {
        const qsizetype start = lineEnd + 2;
        lineEnd = head.indexOf("\r\n", start);
        const QByteArrayView line(head.constData() + start,
                                  (lineEnd < 0 ? head.size() : lineEnd) - start);
        if (logging)
            log->writeHeaderLine(line.toByteArray());
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            return Fail(slot, "A header line has no colon.");
        const QByteArrayView name = line.first(colon);
        // The value starts one past the colon's following character (normally a blank).
        const QByteArrayView value =
            colon + 2 <= line.size() ? line.sliced(colon + 2) : QByteArrayView();

        bool kept = policy.allowAll;
        if (!kept) {
            lowerLine = LowerBytes(line.toByteArray());
            for (const QByteArray& pattern : policy.allowPatterns) {
                if (PatternMatches(lowerLine, pattern)) {
                    kept = true;
                    break;
                }
            }
        }
        if (name == "Host") {
            hostValue = value.toByteArray();
            hostSeen = true;
        }
        QByteArrayView keptLine = line;
        if (kept && policy.changeOn) {
            for (const auto& r : policy.replacements) {
                if (EqualsLower(name, r.nameLower)) {
                    keptLine = r.line;
                    break;
                }
            }
        }
        if (kept && policy.removeOn) {
            for (const QByteArray& removed : policy.removeNamesLower) {
                if (EqualsLower(name, removed)) {
                    kept = false;
                    break;
                }
            }
        }
        if (name == "Proxy-Connection")
            kept = false;
        if (kept) {
            headers.append(keptLine);
            headers.append("\r\n", 2);
        }
    }
    if (policy.addOn) {
        for (const QByteArray& added : policy.addLines) {
            headers.append(added);
            headers.append("\r\n", 2);
        }
    }

    // Request line: method, target, version, split at the first and the last blank.
    const QByteArray line0 = TrimSpaces(requestLine);
    const qsizetype first = line0.indexOf(' ');
    const qsizetype last = line0.lastIndexOf(' ');
    if (first < 0 || first == last)
        return Fail(slot, "The request line is not a method, a target and a version.");
    const QByteArray method = line0.left(first);
    QByteArray url = TrimSpaces(QByteArrayView(line0).sliced(first + 1, last - first - 1));
    const QByteArray version = TrimSpaces(QByteArrayView(line0).sliced(last + 1));

    if (method == "CONNECT") {
        // The target is the server; what follows the head is tunnel data.
        if (!SplitHostPort(url, 443, &slot.strHost, &slot.intPort)) {
            return Fail(slot, "The CONNECT target is not a host and a port from 1 to 65535.");
        }
        slot.isTunnel = true;
        slot.strRequest = slot.strBody;
        return {};
    }

    // An absolute target loses its scheme and authority; path and query stay as sent.
    QByteArray authority;
    if (StartsWithHttpScheme(url)) {
        qsizetype pathAt = 7;
        while (pathAt < url.size() && url[pathAt] != '/' && url[pathAt] != '?' &&
               url[pathAt] != '#')
            ++pathAt;
        authority = url.mid(7, pathAt - 7);
        QByteArray path = url.mid(pathAt);
        if (path.isEmpty() || path[0] != '/')
            path.prepend('/');
        url = path;
    }

    // The server comes from the Host line; without one, from the target.
    const QByteArray& server = hostSeen && !hostValue.isEmpty() ? hostValue : authority;
    if (server.isEmpty())
        return Fail(slot, "The request names no server (no Host line, no absolute target).");
    if (!SplitHostPort(server, 80, &slot.strHost, &slot.intPort)) {
        return Fail(slot, "The server's port is not a number from 1 to 65535.");
    }

    QByteArray& out = slot.strRequest;
    out.reserve(method.size() + url.size() + version.size() + headers.size() + slot.strBody.size() +
                8);
    out.append(method).append(' ').append(url).append(' ').append(version).append("\r\n", 2);
    out.append(headers).append("\r\n", 2).append(slot.strBody);
    return {};
}
