#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/Clock.h"

namespace vsm {

// A Win32-style event. An auto-reset event releases one waiter and clears
// itself; a manual-reset event stays set until Reset.
class Event {
  public:
    enum class Reset { Auto, Manual };
    static constexpr Duration kInfinite = kNoDeadline;

    Event(Clock& clock, Reset mode, bool initiallySet = false);

    void Set();
    void ResetEvent();
    bool IsSet() const;

    // True when the event was set within `timeout` (waits through the clock).
    bool Wait(Duration timeout = kInfinite) { return WaitUntil(clock_.DeadlineIn(timeout)); }
    // True when the event was set before the clock reached `deadline`.
    bool WaitUntil(Duration deadline);

  private:
    Clock& clock_;
    const Reset mode_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_;
};

}  // namespace vsm
