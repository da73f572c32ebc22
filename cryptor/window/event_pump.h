#pragma once

#include <QElapsedTimer>

namespace cryptor {

// Lets the window handle its pending events from inside a long operation.
// The operation's loops ask every few thousand bytes; handling events that
// often would slow them down many times over, so the pump only does so when
// some milliseconds have passed since it last did.
class EventPump {
public:
    static constexpr int kDefaultIntervalMs = 10;

    // At most this often; 0 lets every poll point handle events.
    void SetInterval(int milliseconds) { intervalMs_ = milliseconds; }

    // The next Pump() handles events whatever the time: called when an
    // operation starts, so that its first poll point always lets events run.
    void Restart();
    void Pump();

private:
    QElapsedTimer sinceLast_;
    int intervalMs_ = kDefaultIntervalMs;
};

}  // namespace cryptor
