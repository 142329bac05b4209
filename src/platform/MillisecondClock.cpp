#include "platform/MillisecondClock.h"

#include <chrono>

#include "platform/Clock.h"

namespace vsm {

// A 32-bit tick cut from the clock would lose a wrap whenever more than 2^32 ms
// pass between two reads; the clock's own count has no wrap to lose.
MillisecondClock::MillisecondClock(const Clock& clock) : clock_(&clock) {
    Start();
}

MillisecondClock::MillisecondClock(TickSource ticks) : ticks_(std::move(ticks)) {
    Start();
}

std::uint64_t MillisecondClock::Read() const {
    if (clock_) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->Now());
        return static_cast<std::uint64_t>(ms.count());
    }
    const std::uint32_t tick = ticks_();
    if (tick < last_) ++wraps_;
    last_ = tick;
    return (wraps_ << 32) + tick;
}

void MillisecondClock::Start() {
    std::lock_guard g(mutex_);
    wraps_ = 0;
    if (ticks_) last_ = ticks_();
    start_ = clock_ ? Read() : last_;
}

double MillisecondClock::Now() const {
    std::lock_guard g(mutex_);
    return static_cast<double>(Read() - start_);
}

}  // namespace vsm
