#include "platform/MillisecondClock.h"

#include <chrono>

#include "platform/Clock.h"

namespace vsm {

MillisecondClock::MillisecondClock(const Clock& clock)
    : MillisecondClock([&clock] {
          auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now()).count();
          return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
      }) {}

MillisecondClock::MillisecondClock(TickSource ticks) : ticks_(std::move(ticks)) { Start(); }

void MillisecondClock::Start() {
    std::lock_guard g(mutex_);
    start_ = last_ = ticks_();
    wraps_ = 0;
}

double MillisecondClock::Now() const {
    std::lock_guard g(mutex_);
    std::uint32_t tick = ticks_();
    if (tick < last_) ++wraps_;
    last_ = tick;
    std::uint64_t extended = (wraps_ << 32) + tick;
    return static_cast<double>(extended - start_);
}

}  // namespace vsm
