#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace vsm {

using Duration = std::chrono::nanoseconds;
using WallTime = std::chrono::system_clock::time_point;

// A deadline that never comes: a wait on it ends only when notified, and it is
// never a time to jump to.
inline constexpr Duration kNoDeadline = Duration::max();

// Held at the ends of the range, so a huge or infinite count cannot wrap into
// the past; NaN is no time at all.
constexpr Duration Nanoseconds(double ns) {
    if (!(ns == ns)) return Duration::zero();
    if (ns >= 9.2233720368547758e18) return Duration::max();
    if (ns <= -9.2233720368547758e18) return Duration::min();
    return Duration(static_cast<std::int64_t>(ns));
}
constexpr Duration Milliseconds(double ms) {
    return Nanoseconds(ms * 1e6);
}

// `t + d`, held at the ends of the range instead of overflowing: a time-out of
// `kNoDeadline` (or anything reaching past it) gives `kNoDeadline`.
constexpr Duration SaturatingAdd(Duration t, Duration d) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(t.count(), d.count(), &sum))
        return d.count() > 0 ? Duration::max() : Duration::min();
    return Duration(sum);
}

constexpr double ToMilliseconds(Duration d) {
    return static_cast<double>(d.count()) / 1e6;
}

// The one source of time for the whole process, host and emulators included.
// `Now()` is monotonic time since the clock's origin. Every blocking wait in the
// system goes through `WaitUntil`, so a manual clock can drive the run.
class Clock {
  public:
    virtual ~Clock() = default;

    virtual Duration Now() const = 0;
    virtual WallTime WallNow() const = 0;

    // One wait on `cv` until notified or until `Now() >= deadline`. May return
    // early (spurious wake-up): callers loop on their own condition. With
    // `kNoDeadline` it is a plain wait for a notification.
    virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           Duration deadline) = 0;

    void SleepUntil(Duration deadline);
    void SleepFor(Duration d) { SleepUntil(DeadlineIn(d)); }
    Duration DeadlineIn(Duration timeout) const { return SaturatingAdd(Now(), timeout); }

    // Hooks for a clock that schedules threads (VirtualClock); the others
    // notify plainly and ignore participants.
    //
    // Wakes every wait on `cv`. Call it for each notification of a cv that is
    // waited on through `WaitUntil`, after changing the waited-for state under
    // the waiters' mutex, so the woken threads count as running at once.
    virtual void Notify(std::condition_variable& cv) { cv.notify_all(); }
    // Joins `t`; the caller counts as waiting (with no deadline) meanwhile.
    virtual void JoinThread(std::thread& t) { t.join(); }
    // Use `ClockParticipant` rather than these. 0 is no participant.
    virtual std::uint64_t AddParticipant(const std::string& /*name*/, bool /*bindToCaller*/) {
        return 0;
    }
    virtual void BindParticipant(std::uint64_t /*id*/) {}
    virtual void RemoveParticipant(std::uint64_t /*id*/) {}
};

// Makes a thread take part in the scheduling of its clock (see VirtualClock)
// for the guard's life. `Bind::Later` registers now, for a thread about to be
// started, which calls `BindToThisThread()` first thing. A thread that already
// takes part keeps its first name and leaves with its last guard.
class ClockParticipant {
  public:
    enum class Bind { Now, Later };
    ClockParticipant(Clock& clock, const std::string& name, Bind bind = Bind::Now)
        : clock_(clock), id_(clock.AddParticipant(name, bind == Bind::Now)) {}
    ~ClockParticipant() { Leave(); }
    ClockParticipant(const ClockParticipant&) = delete;
    ClockParticipant& operator=(const ClockParticipant&) = delete;

    void BindToThisThread() {
        if (id_ != 0) clock_.BindParticipant(id_);
    }
    // Ends the participation before the guard goes (once the thread's work ends).
    void Leave() {
        if (id_ != 0) clock_.RemoveParticipant(std::exchange(id_, 0));
    }

  private:
    Clock& clock_;
    std::uint64_t id_;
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

// Time that moves only when told. A timed wait is woken by the `Advance` that
// reaches its deadline, and by no other. With auto-advance on, a timed wait
// jumps the clock to its deadline at once, which runs single-threaded code
// through any delay without waiting; a wait without deadline just waits.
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
    // Number of threads blocked in a timed WaitUntil right now.
    int Waiters() const;
    // Of those, the ones already due but not yet back from their wait: a test
    // that moves time lets them run first.
    int DueWaiters() const;

  private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* cv;
        Duration deadline;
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
