#pragma once

#include <QByteArray>
#include <QList>

#include "core/header_policy.h"

// What became of one received header line.
enum class LineFate {
    Kept,        // forwarded as received
    Replaced,    // forwarded as the replace list's line
    NotAllowed,  // dropped: "Only allow these headers." and no pattern matched
    Removed,     // dropped: named in the remove list
    HopByHop,    // dropped: it concerns this connection only, or it holds proxy credentials
    Rewritten,   // forwarded with another value (Host from an absolute URL)
};

struct HeaderLineNote {
    QByteArray received;  // the line as the browser sent it
    LineFate fate = LineFate::Kept;
    QByteArray forwarded;  // what went to the server in its place (Kept, Replaced, Rewritten)
};

// The outcome of rewriting one request head. Forward: `strRequest` holds the
// request line in origin form, the forwarded header lines and the blank line
// (the body follows separately), and `strHost`/`intPort` the server. Refuse:
// nothing may be sent anywhere; `status` and `reason` go on the error page.
struct RewriteResult {
    enum class Verdict { Forward, Refuse };
    Verdict verdict = Verdict::Refuse;
    int status = 400;
    QByteArray reason;

    QByteArray method;
    QByteArray target;  // the request target as received
    QByteArray strRequest;
    QByteArray strHost;  // without brackets for IPv6
    int intPort = 0;
    bool isTunnel = false;  // CONNECT: nothing is forwarded, the bytes that follow are the tunnel's
    bool isUpgrade = false;  // asks the server to switch protocols (WebSocket, h2c)
    bool isHead = false;     // HEAD: the answer has no body
    bool keepAlive = false;  // the browser keeps its connection for a further request
    // With notes asked for: every received header line and what became of it,
    // then the lines the add list put in.
    QList<HeaderLineNote> lines;
    QList<QByteArray> added;

    bool forward() const { return verdict == Verdict::Forward; }
};

// Applies the header policy to a request head (the request line and header
// lines separated by CR LF, without the blank line). Independently of the
// policy: the server comes from an absolute URL's authority (which then also
// becomes the forwarded Host), else from Host; header names match in any
// case; Host, Content-Length and Transfer-Encoding pass untouched by the
// policy; the lines that concern only this connection (Connection and the
// names it lists, Keep-Alive, TE, Upgrade, HTTP2-Settings, Proxy-Connection)
// and Proxy-Authorization are never forwarded, except that an upgrade request
// keeps its Upgrade line and gets "Connection: Upgrade". It writes nothing: the
// caller logs from the notes.
RewriteResult RewriteRequest(const QByteArray& strHeader, const CompiledPolicy& policy,
                             bool withNotes = false);
RewriteResult RewriteRequest(const QByteArray& strHeader, const HeaderPolicy& policy,
                             bool withNotes = false);

// Splits "host", "host:port", "[v6]" or "[v6]:port". False when the port is not
// a number from 1 to 65535, or the host is empty or holds a byte no host name
// or address holds.
bool SplitHostPort(const QByteArray& authority, int defaultPort, QByteArray* host, int* port);
