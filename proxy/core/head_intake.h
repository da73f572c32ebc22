#pragma once

#include <QByteArray>

// Gathers a request head from the chunks a browser sends. `pending` holds the
// bytes received so far that are not yet part of a request, `scannedTo` how
// much of it has been checked already (so a long head arriving in many small
// chunks is not searched from the start each time).
//
// Empty lines before a request line are dropped, as HTTP asks. Complete: `head`
// is the text before the first CR LF CR LF, `rest` everything after it, and
// `pending` is empty. TooLarge: the head would exceed `maxHead` bytes.
// Invalid: the head holds a byte that no sound head holds: a CR not followed
// by LF, an LF not preceded by CR, NUL or another control byte but TAB, or
// DEL. Such a head is refused whole; it is never read as two requests, nor
// merged into the next one.
enum class HeadStatus { NeedMore, Complete, TooLarge, Invalid };
HeadStatus GatherHead(QByteArray& pending, qsizetype& scannedTo, qsizetype maxHead,
                      QByteArray* head, QByteArray* rest);
