/*
 * Judges a resolved server address against the proxy's own port and addresses, after reducing
 * IPv4-mapped IPv6 to plain IPv4 so that both spellings compare equal.
 */
#include "core/target_rules.h"

namespace {

QHostAddress Plain(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);  // also takes ::ffff:a.b.c.d
    return isV4 ? QHostAddress(v4) : address;
}

bool IsThisMachine(const QHostAddress& a, const TargetContext& context) {
    if (a.isLoopback() || a == QHostAddress(QHostAddress::AnyIPv4) ||
        a == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    for (const QHostAddress& own : context.ownAddresses)
        if (Plain(own) == a)
            return true;
    return false;
}

}  // namespace

TargetVerdict JudgeTarget(const QHostAddress& address, int port, const TargetContext& context) {
    const QHostAddress a = Plain(address);
    const bool local = IsThisMachine(a, context);
    if (local && port == context.ownPort)
        return TargetVerdict::Loop;
    if (context.clientRemote && (local || a.isLinkLocal()))
        return TargetVerdict::Forbidden;
    return TargetVerdict::Allowed;
}
