#pragma once

#include <functional>

namespace vsm {

class Clock;
class MessageLoop;

// What a Delay needs besides the clock: the host's loop to pump when called on
// the host thread, and the shutdown test (the option being uninstalled).
struct DelayContext {
    Clock& clock;
    MessageLoop* loop = nullptr;
    std::function<bool()> shuttingDown;
};

// Waits `ms` in slices of at most 100 ms, pumping the host's messages between
// slices when on the host thread; ends early once shutting down.
void Delay(const DelayContext& ctx, double ms);

}  // namespace vsm
