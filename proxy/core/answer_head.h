#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// What a server's answer head says about the answer: its status, whether the
// connection stays open after it, and where its body ends.
struct AnswerHead {
    enum class Body { None, Length, Chunked, UntilClose };
    bool valid = false;
    int status = 0;
    bool keepAlive = false;  // the server keeps the connection for another request
    Body body = Body::None;
    qint64 length = 0;
};

// `head` is the answer head without its blank line. `requestWasHead`: the
// request was HEAD, whose answer has no body whatever it declares.
AnswerHead ParseAnswerHead(QByteArrayView head, bool requestWasHead);

// Where the answer head in `bytes` ends: the offset just past its blank line,
// or -1 while it is incomplete. Servers' bare LF line ends are accepted (they
// only ever reach the browser that asked this server). `from` is how far an
// earlier call searched.
qsizetype FindAnswerHeadEnd(QByteArrayView bytes, qsizetype from);

// The head of a final answer as the browser gets it: the lines that concern
// only the server's connection (Connection, the names it lists, Keep-Alive,
// Proxy-Connection) are dropped, since this proxy decides for the browser's
// connection itself; when it will close that connection after this answer it
// says so with "Connection: close". The status line and every other line pass
// byte for byte. `head` ends with its blank line.
QByteArray ForwardedAnswerHead(QByteArrayView head, bool closeBrowser);
