#pragma once

#include <QHostAddress>
#include <QList>

// Which server addresses a request may reach. Judged on the address a name
// resolved to, so that no name can lead around the rules.
struct TargetContext {
    int ownPort = 0;                   // the port this proxy listens on
    QList<QHostAddress> ownAddresses;  // this machine's addresses
    bool clientRemote = false;         // the browser is on another computer
};

enum class TargetVerdict {
    Allowed,
    Loop,       // this proxy itself: the request would come straight back
    Forbidden,  // another computer asking for this machine or its link
};

TargetVerdict JudgeTarget(const QHostAddress& address, int port, const TargetContext& context);
