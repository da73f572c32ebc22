#include "core/head_intake.h"

#include <QtGlobal>

HeadStatus GatherHead(QByteArray& pending, qsizetype& scannedTo, qsizetype maxHead,
                      QByteArray* head, QByteArray* rest) {
    if (scannedTo == 0) {
        // Leading line ends before a request line (CR LF pairs, and the bare
        // LFs some clients leave after a body) carry nothing.
        qsizetype skip = 0;
        while (skip < pending.size() && (pending[skip] == '\r' || pending[skip] == '\n')) {
            if (pending[skip] == '\r' && skip + 1 == pending.size())
                break;  // its LF may still come
            ++skip;
        }
        if (skip > 0)
            pending.remove(0, skip);
        if (pending.isEmpty() || (pending.size() == 1 && pending[0] == '\r'))
            return HeadStatus::NeedMore;
    }
    const char* p = pending.constData();
    const qsizetype n = pending.size();
    const qsizetype limit = qMin(n, maxHead + 4);
    qsizetype i = scannedTo;
    for (; i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x20 && c != 0x7f)
            continue;
        if (c == '\t')
            continue;
        if (c == '\r') {
            if (i + 1 >= n)
                break;  // wait for the byte after it
            if (p[i + 1] != '\n')
                return HeadStatus::Invalid;
            continue;
        }
        if (c == '\n') {
            if (i == 0 || p[i - 1] != '\r')
                return HeadStatus::Invalid;
            if (i >= 3 && p[i - 2] == '\n' && p[i - 3] == '\r') {
                const qsizetype end = i - 3;
                if (end > maxHead)
                    return HeadStatus::TooLarge;
                *head = pending.left(end);
                *rest = pending.mid(i + 1);
                pending.clear();
                scannedTo = 0;
                return HeadStatus::Complete;
            }
            continue;
        }
        return HeadStatus::Invalid;
    }
    // Past the limit only the blank line that ends a head of the largest size
    // may still come.
    if (n > maxHead &&
        !QByteArrayView("\r\n\r\n").startsWith(QByteArrayView(p + maxHead, n - maxHead)))
        return HeadStatus::TooLarge;
    scannedTo = i;
    return HeadStatus::NeedMore;
}
