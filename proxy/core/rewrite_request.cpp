/*
 * Checks a received request head and builds the head sent to the server in two passes over its
 * lines. The first pass validates the request line and each header line, notes what Connection,
 * Proxy-Connection, Host, Upgrade and HTTP2-Settings say, and refuses at the first fault; the
 * server then comes from a CONNECT target, an absolute http URL or the Host line. The second pass
 * gives each line a fate by the fixed rules and then the compiled policy, appends forwarded lines
 * to strRequest and, when notes are wanted, records every line's fate. A CONNECT gets a verdict
 * and a server but no rewritten head.
 */
#include "core/rewrite_request.h"

#include "core/byte_text.h"
#include "core/pattern_match.h"

namespace {

// Blanks the outputs a refusal must not carry, so strRequest, strHost and intPort are empty or
// zero after any refusal; the caller receives a copy of r.
RewriteResult Refuse(RewriteResult& r, const char* reason, int status = 400) {
    r.verdict = RewriteResult::Verdict::Refuse;
    r.status = status;
    r.reason = reason;
    r.strRequest.clear();
    r.strHost.clear();
    r.intPort = 0;
    return r;
}

// Trims only spaces and tabs from both ends: " \tgzip " gives "gzip".
QByteArrayView TrimBlanks(QByteArrayView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    return text.sliced(b, e - b);
}

// The characters a method or header name may hold; a blank, a colon or any byte outside this set
// makes IsToken false.
bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

bool IsToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!IsTokenChar(c))
            return false;
    return true;
}

// Host name characters, percent escapes included; a colon is not among them, so SplitHostPort
// refuses an unbracketed IPv6 address.
bool IsHostChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        case '%':
            return true;
        default:
            return false;
    }
}

// Calls `each` with every comma-separated element of a list value, trimmed.
template <typename F>
void ForEachToken(QByteArrayView list, F each) {
    qsizetype start = 0;
    for (;;) {
        // The comma is sought from start each time: " close , ,upgrade" gives "close" and
        // "upgrade", the empty middle element being skipped.
        const qsizetype comma = list.sliced(start).indexOf(',');
        const qsizetype end = comma < 0 ? list.size() : start + comma;
        const QByteArrayView t = TrimBlanks(list.sliced(start, end - start));
        if (!t.isEmpty())
            each(t);
        if (comma < 0)
            return;
        start = end + 1;
    }
}

// The header kinds the rewrite handles itself; None leaves the line to the policy.
enum class Special { None, Host, Body, Connection, HopByHop, Upgrade, Http2Settings };

// Header names the rewriting itself looks at, in any case.
Special Classify(QByteArrayView name) {
    switch (name.size()) {
        case 2:
            return EqualsLower(name, "te") ? Special::HopByHop : Special::None;
        case 4:
            return EqualsLower(name, "host") ? Special::Host : Special::None;
        case 7:
            return EqualsLower(name, "upgrade") ? Special::Upgrade : Special::None;
        case 10:
            if (EqualsLower(name, "connection"))
                return Special::Connection;
            return EqualsLower(name, "keep-alive") ? Special::HopByHop : Special::None;
        case 14:
            if (EqualsLower(name, "content-length"))
                return Special::Body;
            return EqualsLower(name, "http2-settings") ? Special::Http2Settings : Special::None;
        case 16:
            return EqualsLower(name, "proxy-connection") ? Special::HopByHop : Special::None;
        case 17:
            return EqualsLower(name, "transfer-encoding") ? Special::Body : Special::None;
        case 19:
            // Proxy-Authorization is addressed to this proxy, so as HopByHop it is never
            // forwarded, nor can the add list put one in.
            return EqualsLower(name, "proxy-authorization") ? Special::HopByHop : Special::None;
        default:
            return Special::None;
    }
}

bool StartsWithLower(QByteArrayView text, QByteArrayView lowerPrefix) {
    return text.size() >= lowerPrefix.size() &&
           EqualsLower(text.first(lowerPrefix.size()), lowerPrefix);
}

}  // namespace

bool SplitHostPort(const QByteArray& authority, int defaultPort, QByteArray* host, int* port) {
    QByteArrayView portText;
    bool hasPort = false;
    // A bracketed host may hold only hex digits, colons and dots, and only ":port" may follow the
    // bracket.
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0)
            return false;
        *host = authority.mid(1, close - 1);
        for (char c : *host)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                  c == ':' || c == '.'))
                return false;
        const QByteArrayView rest = QByteArrayView(authority).sliced(close + 1);
        if (!rest.isEmpty()) {
            if (rest[0] != ':')
                return false;
            portText = rest.sliced(1);
            hasPort = true;
        }
    } else {
        // The last colon splits host from port: "::1" gives host ":", which IsHostChar refuses.
        const qsizetype colon = authority.lastIndexOf(':');
        if (colon < 0) {
            *host = authority;
        } else {
            *host = authority.left(colon);
            portText = QByteArrayView(authority).sliced(colon + 1);
            hasPort = true;
        }
        for (char c : *host)
            if (!IsHostChar(c))
                return false;
    }
    if (host->isEmpty())
        return false;
    if (!hasPort) {
        *port = defaultPort;
        return true;
    }
    // Five digits at most keep the value well inside int before the range check: "99999" is read
    // and then refused as above 65535.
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

RewriteResult RewriteRequest(const QByteArray& strHeader, const HeaderPolicy& policy,
                             bool withNotes) {
    // The policy is compiled for this one call; the other overload takes a CompiledPolicy that can
    // be built once and reused.
    return RewriteRequest(strHeader, CompiledPolicy::From(policy), withNotes);
}

RewriteResult RewriteRequest(const QByteArray& head, const CompiledPolicy& policy, bool withNotes) {
    RewriteResult r;
    if (head.isEmpty())
        return Refuse(r, "The request is empty.");

    // Request line: method, target and version, one blank between each.
    qsizetype lineEnd = head.indexOf("\r\n");
    // With no CRLF the whole head is the request line and the loops below read no header lines.
    const QByteArrayView requestLine(head.constData(), lineEnd < 0 ? head.size() : lineEnd);
    const qsizetype first = requestLine.indexOf(' ');
    const qsizetype last = requestLine.lastIndexOf(' ');
    // first <= 0 refuses a missing or leading blank, first == last a line with one blank, and a
    // trailing blank an empty version; "GET / HTTP/1.1" gives first 3 and last 5.
    if (first <= 0 || first == last || last == requestLine.size() - 1)
        return Refuse(r, "The request line is not a method, a target and a version.");
    const QByteArrayView method = requestLine.first(first);
    // Extra blanks between the parts land inside the target, which the contains(' ') check
    // refuses.
    const QByteArrayView target = requestLine.sliced(first + 1, last - first - 1);
    const QByteArrayView version = requestLine.sliced(last + 1);
    if (!IsToken(method) || target.isEmpty() || target.contains(' '))
        return Refuse(r, "The request line is not a method, a target and a version.");
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return Refuse(r, "Only HTTP/1.0 and HTTP/1.1 requests are served.", 505);
    r.method = method.toByteArray();
    r.target = target.toByteArray();
    r.isHead = method == "HEAD";
    r.isTunnel = method == "CONNECT";

    // First pass: what the connection-level lines say, and the Host line.
    bool closeAsked = false, upgradeListed = false, settingsListed = false;
    bool upgradeSeen = false, settingsSeen = false;
    int hostLines = 0;
    QByteArrayView hostValue;
    QList<QByteArray> listedNames;  // named by Connection, lower-cased: this connection's own lines
    // Each turn starts two bytes past the previous CRLF; when no CRLF follows, the rest of the
    // head is the last line and the loop ends after it.
    for (qsizetype at = lineEnd; at >= 0;) {
        const qsizetype start = at + 2;
        at = head.indexOf("\r\n", start);
        const QByteArrayView line(head.constData() + start, (at < 0 ? head.size() : at) - start);
        if (line.isEmpty())
            continue;
        // The second pass depends on these checks: it takes every non-empty line to have a colon
        // and a token name without checking again.
        if (line[0] == ' ' || line[0] == '\t')
            return Refuse(r, "A header line is folded onto the line before it.");
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            return Refuse(r, "A header line has no colon.");
        const QByteArrayView name = line.first(colon);
        if (!IsToken(name))
            return Refuse(r, "A header name holds a blank or a byte names cannot hold.");
        const Special kind = Classify(name);
        const QByteArrayView value = TrimBlanks(line.sliced(colon + 1));
        if (kind == Special::Host) {
            ++hostLines;
            hostValue = value;
        } else if (kind == Special::Upgrade) {
            upgradeSeen = true;
        } else if (kind == Special::Http2Settings) {
            settingsSeen = true;
        } else if (kind == Special::Connection ||
                   (kind == Special::HopByHop && EqualsLower(name, "proxy-connection"))) {
            const bool own = kind == Special::Connection;
            ForEachToken(value, [&](QByteArrayView t) {
                if (EqualsLower(t, "close"))
                    closeAsked = true;
                else if (EqualsLower(t, "keep-alive"))
                    return;
                else if (own && EqualsLower(t, "upgrade"))
                    upgradeListed = true;
                else if (own && EqualsLower(t, "http2-settings"))
                    settingsListed = true;
                else if (own)
                    listedNames.append(LowerBytes(t.toByteArray()));
            });
        }
    }
    // With two Host lines neither can be chosen as the server, so the request is refused.
    if (hostLines > 1)
        return Refuse(r, "The request has more than one Host line.");
    // An HTTP/1.0 browser gets its answer and the connection closed: that is
    // what every 1.0 client understands, whatever it asked.
    r.keepAlive = !closeAsked && version == "HTTP/1.1";
    // An upgrade needs both an Upgrade line and "upgrade" in Connection; a CONNECT never upgrades.
    r.isUpgrade = !r.isTunnel && upgradeListed && upgradeSeen;

    // The server: an absolute URL's authority wins over Host.
    QByteArray path;
    QByteArrayView authority;
    bool absolute = false;
    if (r.isTunnel) {
        // Port 443 applies when none is given; a slash means the target is more than host and
        // port.
        if (!SplitHostPort(r.target, 443, &r.strHost, &r.intPort) || target.contains('/'))
            return Refuse(r, "The CONNECT target is not a host and a port from 1 to 65535.");
        r.verdict = RewriteResult::Verdict::Forward;
    } else if (StartsWithLower(target, "http://")) {
        absolute = true;
        qsizetype pathAt = 7;
        while (pathAt < target.size() && target[pathAt] != '/' && target[pathAt] != '?')
            ++pathAt;
        authority = target.sliced(7, pathAt - 7);
        if (authority.contains('@'))
            return Refuse(r, "The URL carries a user name or password.");
        path = target.sliced(pathAt).toByteArray();
        if (path.isEmpty() || path[0] != '/')
            path.prepend('/');
        if (!SplitHostPort(authority.toByteArray(), 80, &r.strHost, &r.intPort))
            return Refuse(
                r, "The URL's host is not a host name or address with a port from 1 to 65535.");
    } else if (target[0] == '/' || (target == "*" && method == "OPTIONS")) {
        path = target.toByteArray();
        if (hostValue.isEmpty())
            return Refuse(r, "The request names no server (no Host line, no absolute URL).");
        if (!SplitHostPort(hostValue.toByteArray(), 80, &r.strHost, &r.intPort))
            return Refuse(
                r, "The Host line is not a host name or address with a port from 1 to 65535.");
    } else if (StartsWithLower(target, "https://")) {
        return Refuse(r, "Secure sites are reached through CONNECT, not with an https URL.");
    } else {
        return Refuse(r, "The request target is not a path or an http URL.");
    }

    // Second pass: the policy and the fixed rules, line by line.
    QByteArray& out = r.strRequest;
    if (!r.isTunnel) {
        out.reserve(head.size() + 64);
        out.append(method).append(' ').append(path).append(' ').append(version).append("\r\n", 2);
        // An absolute URL with no Host line gets one from its authority, placed right after the
        // request line.
        if (absolute && hostLines == 0)
            out.append("Host: ").append(authority).append("\r\n", 2);
    }
    QByteArray lowerLine;
    if (withNotes)
        r.lines.reserve(head.count("\r\n"));
    for (qsizetype at = lineEnd; at >= 0;) {
        const qsizetype start = at + 2;
        at = head.indexOf("\r\n", start);
        const QByteArrayView line(head.constData() + start, (at < 0 ? head.size() : at) - start);
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView name = line.first(colon);
        const Special kind = Classify(name);
        LineFate fate = LineFate::Kept;
        QByteArrayView sent = line;
        QByteArray rewritten;
        // With an absolute URL the Host line takes the URL's authority and keeps the received
        // name's spelling; otherwise it passes unchanged, never through the policy.
        if (kind == Special::Host) {
            if (absolute) {
                rewritten = name.toByteArray() + ": " + authority.toByteArray();
                sent = rewritten;
                fate = LineFate::Rewritten;
            }
        } else if (kind == Special::Body) {
            // Where the body ends is not the policy's to change.
        } else if (kind == Special::Connection || kind == Special::HopByHop ||
                   (kind == Special::Upgrade && !r.isUpgrade) ||
                   (kind == Special::Http2Settings && !(r.isUpgrade && settingsListed))) {
            // Connection lines are always dropped; Upgrade and HTTP2-Settings pass only for an
            // upgrade, whose Connection line is written fresh after the loop.
            fate = LineFate::HopByHop;
        } else {
            // Names listed by Connection are this hop's own and dropped; an Upgrade or
            // HTTP2-Settings line reaching here is kept without the policy.
            bool listed = false;
            for (const QByteArray& n : listedNames)
                listed = listed || EqualsLower(name, n);
            if (listed) {
                fate = LineFate::HopByHop;
            } else if (kind == Special::None) {
                // In listed mode the whole lower-cased line, name and value, is matched against
                // each allow pattern; a line no pattern matches is NotAllowed.
                if (!policy.allowAll) {
                    lowerLine = LowerBytes(line.toByteArray());
                    fate = LineFate::NotAllowed;
                    for (const QByteArray& pattern : policy.allowPatterns) {
                        if (PatternMatches(lowerLine, pattern)) {
                            fate = LineFate::Kept;
                            break;
                        }
                    }
                }
                // Only a line the allow step kept can be replaced; the first replacement with a
                // matching name wins and its whole line is sent.
                if (fate == LineFate::Kept && policy.changeOn) {
                    for (const auto& rep : policy.replacements) {
                        if (EqualsLower(name, rep.nameLower)) {
                            sent = rep.line;
                            fate = LineFate::Replaced;
                            break;
                        }
                    }
                }
                // Removal comes after replacement, so a name in both lists is removed; a line the
                // allow list refused stays NotAllowed.
                if (fate != LineFate::NotAllowed && policy.removeOn) {
                    for (const QByteArray& removed : policy.removeNamesLower) {
                        if (EqualsLower(name, removed)) {
                            fate = LineFate::Removed;
                            break;
                        }
                    }
                }
            }
        }
        const bool forwarded =
            fate == LineFate::Kept || fate == LineFate::Replaced || fate == LineFate::Rewritten;
        // A CONNECT's lines are still judged and noted, but no head is built for a tunnel.
        if (forwarded && !r.isTunnel)
            out.append(sent).append("\r\n", 2);
        if (withNotes) {
            // A line forwarded as received is one shared copy, not two.
            QByteArray received = line.toByteArray();
            QByteArray forwardedLine;
            if (forwarded)
                forwardedLine = sent.data() == line.data() ? received : sent.toByteArray();
            r.lines.append({std::move(received), fate, std::move(forwardedLine)});
        }
    }
    if (r.isTunnel)
        return r;
    // The received Connection lines were all dropped, so an upgrade gets its own here;
    // HTTP2-Settings is named only when Connection listed it and the line was present.
    if (r.isUpgrade)
        out.append(settingsListed && settingsSeen ? "Connection: Upgrade, HTTP2-Settings\r\n"
                                                  : "Connection: Upgrade\r\n");
    if (policy.addOn) {
        for (const QByteArray& added : policy.addLines) {
            const qsizetype colon = added.indexOf(':');
            // An added line whose name the rewrite handles itself (Host, Content-Length,
            // Connection, Proxy-Authorization and the others in Classify) is skipped, so the
            // policy cannot change framing or the server; a line with nothing before its colon is
            // added as it is.
            const Special kind =
                colon > 0 ? Classify(QByteArrayView(added).first(colon)) : Special::None;
            if (kind != Special::None)
                continue;  // framing and connection lines are never the policy's
            out.append(added).append("\r\n", 2);
            if (withNotes)
                r.added.append(added);
        }
    }
    out.append("\r\n", 2);
    r.verdict = RewriteResult::Verdict::Forward;
    return r;
}
