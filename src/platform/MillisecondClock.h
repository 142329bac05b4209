#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace vsm {

class Clock;

// Milliseconds since Start(). From the shared clock the count is taken from its
// 64-bit time and never wraps. From a 32-bit tick that wraps every 49.7 days,
// the count keeps rising across every wrap seen between two reads.
class MillisecondClock {
  public:
    using TickSource = std::function<std::uint32_t()>;

    explicit MillisecondClock(const Clock& clock);
    explicit MillisecondClock(TickSource ticks);

    void Start();
    double Now() const;

  private:
    // Milliseconds in 64 bits, from whichever source.
    std::uint64_t Read() const;

    const Clock* clock_ = nullptr;
    TickSource ticks_;
    mutable std::mutex mutex_;
    std::uint64_t start_ = 0;
    mutable std::uint32_t last_ = 0;
    mutable std::uint64_t wraps_ = 0;
};

}  // namespace vsm
