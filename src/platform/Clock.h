#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

namespace vsm {

using Duration = std::chrono::nanoseconds;
using WallTime = std::chrono::system_clock::time_point;

constexpr Duration Milliseconds(double ms) {
    return Duration(static_cast<std::int64_t>(ms * 1e6));
}
constexpr double ToMilliseconds(Duration d) { return static_cast<double>(d.count()) / 1e6; }

// The one source of time for the whole process, host and emulators included.
// `Now()` is monotonic time since the clock's origin. Every blocking wait in the
// system goes through `WaitUntil`, so a manual clock can drive the run.
class Clock {
public:
    virtual ~Clock() = default;

    virtual Duration Now() const = 0;
    virtual WallTime WallNow() const = 0;

    // One wait on `cv` until notified or until `Now() >= deadline`. May return
    // early (spurious wake-up): callers loop on their own condition.
    virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           Duration deadline) = 0;

    void SleepUntil(Duration deadline);
    void SleepFor(Duration d) { SleepUntil(Now() + d); }
};

// Real time.
class RealClock final : public Clock {
public:
    RealClock();
    Duration Now() const override;
    WallTime WallNow() const override;
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   Duration deadline) override;

private:
    std::chrono::steady_clock::time_point origin_;
};

// Real time running `speed` times faster: a simulated hour in 36 s at speed 100.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(double speed);
    Duration Now() const override;
    WallTime WallNow() const override;
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   Duration deadline) override;
    double Speed() const { return speed_; }

private:
    double speed_;
    std::chrono::steady_clock::time_point origin_;
    WallTime wallOrigin_;
};

// Time that moves only when told. Waiters blocked in `WaitUntil` are woken by
// `Advance`. With auto-advance on, a wait jumps the clock to its deadline at
// once, which runs single-threaded code through any delay without waiting.
class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime wallOrigin = WallTime{} + std::chrono::hours(24 * 20000));
    ~ManualClock() override;

    Duration Now() const override { return Duration(now_.load()); }
    WallTime WallNow() const override;
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   Duration deadline) override;

    void Advance(Duration d);
    void AdvanceTo(Duration t);
    void SetAutoAdvance(bool on) { autoAdvance_ = on; }
    // Number of threads blocked in WaitUntil right now.
    int Waiters() const;

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* cv;
    };

    std::atomic<std::int64_t> now_{0};
    std::atomic<bool> autoAdvance_{false};
    WallTime wallOrigin_;
    mutable std::mutex registry_;
    std::condition_variable registryIdle_;
    std::list<Waiter*> waiters_;
    int advancing_ = 0;
};

}  // namespace vsm
