/*
 * A screen lights only when its total strictly grew since the previous call (zero before the
 * first); an equal or smaller total leaves it dark.
 */
#include "tray_icon_choice.h"

TrayIconChoice::Image TrayIconChoice::Choose(qint64 bytesReceived, qint64 bytesSent) {
    const bool received = lngIconReceived < bytesReceived;
    const bool sent = lngIconSent < bytesSent;
    lngIconReceived = bytesReceived;
    lngIconSent = bytesSent;
    if (received && sent)
        return BothLit;
    if (sent)
        return SentLit;
    if (received)
        return ReceivedLit;
    return BothDark;
}
