/*
 * Sets SO_LINGER on with a zero timeout only when SIOCOUTQ reports nothing unacknowledged; a
 * failed query or negative descriptor leaves the socket as it was.
 */
#include "core/reset_on_close.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

void ArmResetOnClose(int descriptor) {
    if (descriptor < 0)
        return;
    int unacknowledged = 0;
    if (::ioctl(descriptor, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged != 0)
        return;
    const linger abortive{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}
