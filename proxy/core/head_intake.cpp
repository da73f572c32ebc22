#include "core/head_intake.h"

#include <QtGlobal>

HeadStatus GatherHead(QByteArray& pending, qsizetype& scannedTo, qsizetype maxHead,
                      QByteArray* head, QByteArray* rest) {
    if (scannedTo == 0) {
        qsizetype skip = 0;
        while (skip < pending.size() && (pending[skip] == '\r' || pending[skip] == '\n'))
            ++skip;
        if (skip > 0)
            pending.remove(0, skip);
        if (pending.isEmpty())
            return HeadStatus::NeedMore;
    }
    const qsizetype end = pending.indexOf("\r\n\r\n", qMax<qsizetype>(0, scannedTo - 3));
    if (end < 0 || end > maxHead) {
        if (end > maxHead || pending.size() > maxHead)
            return HeadStatus::TooLarge;
        scannedTo = pending.size();
        return HeadStatus::NeedMore;
    }
    *head = pending.left(end);
    *rest = pending.mid(end + 4);
    pending.clear();
    scannedTo = 0;
    return HeadStatus::Complete;
}
