#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "core/body_framing.h"

// The record of one connection slot: what the browser sent, what goes to the
// server and where, and how far the exchange has come.
struct ConnSlot {
    QByteArray strHeader;           // head of the current request, without the blank line
    QByteArray strBody;             // body bytes that came with the head
    qint32 lngContentLength = 0;    // the declared Content-Length, 0 when none
    bool isHeaderReceived = false;  // the head is in and the body is still being forwarded
    QByteArray strRequest;          // bytes waiting to go to the server once it is connected
    QByteArray strHost;             // the server's host (without brackets for IPv6)
    int intPort = 0;                // the server's port, 1 to 65535
    bool isSendComplete = false;    // the browser side has sent everything handed to it

    // Beyond the classic record: the intake and relay state of the exchange.
    enum class Phase { Head, Body, Tunnel, Failed };
    Phase phase = Phase::Head;
    QByteArray pending;           // browser bytes not yet part of a request (a head being gathered)
    qsizetype scannedTo = 0;      // how much of `pending` is known to hold no blank line
    BodyFraming framing;          // where the current request body ends
    bool isTunnel = false;        // the request was CONNECT
    bool answerStarted = false;   // some of the server's answer has reached the browser
    qint64 answerBytes = 0;       // how much of it went through the buffered path
    qint64 lastActivityMs = 0;    // for the idle time-out
    qint64 connectStartedMs = 0;  // for the connect time-out
};
