#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace vsm {

class Clock;

// Milliseconds since Start(), read from a 32-bit tick that wraps every 49.7
// days. The count keeps rising across every wrap of the tick.
class MillisecondClock {
public:
    using TickSource = std::function<std::uint32_t()>;

    // Ticks taken from the shared clock, truncated to 32 bits like a system tick.
    explicit MillisecondClock(const Clock& clock);
    explicit MillisecondClock(TickSource ticks);

    void Start();
    double Now() const;

private:
    TickSource ticks_;
    mutable std::mutex mutex_;
    std::uint32_t start_ = 0;
    mutable std::uint32_t last_ = 0;
    mutable std::uint64_t wraps_ = 0;
};

}  // namespace vsm
