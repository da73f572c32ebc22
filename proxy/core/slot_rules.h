#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

// How a new browser connection gets a slot. Slots are numbered from 0; at most
// `limit` serve at once (the "Max Threads:" number less one, never below one).
struct SlotView {
    bool inUse = false;
    // Holds no request in progress: an unfinished head, or a kept connection
    // between requests. Such a connection gives way to a new one when every
    // slot is held.
    bool yields = false;
    qint64 waitingSince = 0;  // when its head began, or its last answer ended
};

struct Admission {
    enum class Kind {
        Take,   // the free slot `slot` (an existing one or the next new one)
        Evict,  // end the connection in `slot`, then give the slot to the new one
        Wait,   // every slot is busy with a request: wait for one to be released
    };
    Kind kind = Kind::Wait;
    int slot = -1;
};

// The lowest free slot below the limit; else the connection that has waited
// longest on an unfinished head (or between requests) gives way; else wait.
Admission Admit(const std::vector<SlotView>& views, int limit);

// The number of views a "Max Threads:" text allows: the number less one, but
// never fewer than one (so an unreadable text still serves one connection).
int SlotLimit(const QString& maxThreadsText);
