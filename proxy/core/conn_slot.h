#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

#include "core/exchange.h"
#include "core/splice_relay.h"

// One side of a connection slot: the descriptor and what waits to be sent.
struct SlotSide {
    int fd = -1;
    QByteArray out;
    qsizetype outSent = 0;
    bool readEnded = false;            // the peer sent its last byte
    bool shutdownWhenDrained = false;  // no more bytes go out once `out` is sent
    bool connecting = false;           // (server side) connect() in progress
    quint32 events = 0;                // what epoll watches for now
    qint64 queued() const { return out.size() - outSent; }
};

// The record of one connection slot: the browser's connection, the server
// connection its requests lead to, and the exchange that decides everything
// about them. Slot numbers are the records' positions in `connSlots`.
struct ConnSlot {
    bool inUse = false;
    quint32 generation = 0;  // tells a stale event or look-up from the current one
    SlotSide browser;
    SlotSide server;
    std::unique_ptr<Exchange> exchange;
    QString browserAddress;
    bool endWhenDrained = false;  // the browser side closes once everything is out
    int lookupId = -1;
    std::unique_ptr<SpliceRelay> splice;
    qint64 spliceFill = 0;  // server bytes still to move into the pipe (-1: up to its end)
    bool spliceActive = false;
};
