#include "window/event_pump.h"

#include <QCoreApplication>

namespace cryptor {

void EventPump::Restart() { sinceLast_.invalidate(); }

void EventPump::Pump() {
    if (sinceLast_.isValid() && sinceLast_.elapsed() < intervalMs_) return;
    QCoreApplication::processEvents();
    // Timed from the end of the handling, so that slow event handling cannot
    // leave the operation no time to run.
    sinceLast_.start();
}

}  // namespace cryptor
