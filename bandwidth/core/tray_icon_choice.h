#pragma once
// Which of the four tray pictures shows a sample: the back screen lights when
// the received total grew since the previous choice, the front screen when the
// sent total grew.
#include <QtGlobal>

class TrayIconChoice {
public:
    enum Image { BothDark = 1, ReceivedLit = 2, SentLit = 3, BothLit = 4 };

    // Picks the image for the new totals and remembers them for the next call.
    Image Choose(qint64 bytesReceived, qint64 bytesSent);

private:
    qint64 lngIconReceived = 0;
    qint64 lngIconSent = 0;
};
