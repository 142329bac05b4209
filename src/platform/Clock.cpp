#include "platform/Clock.h"

#include <algorithm>
#include <vector>

namespace vsm {

namespace {

using Steady = std::chrono::steady_clock;

// Waits on the steady clock until `origin` plus `real`. A point past what the
// steady clock can hold is no deadline: a plain wait.
void WaitOnSteady(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  Steady::time_point origin, Duration real) {
    if (real >= Steady::time_point::max() - origin) {
        cv.wait(lock);
        return;
    }
    cv.wait_until(lock, origin + std::chrono::duration_cast<Steady::duration>(real));
}

}  // namespace

void Clock::SleepUntil(Duration deadline) {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    while (Now() < deadline) WaitUntil(lock, cv, deadline);
}

RealClock::RealClock() : origin_(std::chrono::steady_clock::now()) {}

Duration RealClock::Now() const {
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - origin_);
}

WallTime RealClock::WallNow() const {
    return std::chrono::system_clock::now();
}

void RealClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          Duration deadline) {
    WaitOnSteady(lock, cv, origin_, deadline);
}

ScaledClock::ScaledClock(double speed)
    : speed_(speed > 0 ? speed : 1.0),
      origin_(std::chrono::steady_clock::now()),
      wallOrigin_(std::chrono::system_clock::now()) {}

Duration ScaledClock::Now() const {
    auto real = std::chrono::steady_clock::now() - origin_;
    return Nanoseconds(static_cast<double>(real.count()) * speed_);
}

WallTime ScaledClock::WallNow() const {
    return wallOrigin_ + std::chrono::duration_cast<WallTime::duration>(Now());
}

void ScaledClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            Duration deadline) {
    const Duration real = deadline == kNoDeadline
                              ? kNoDeadline
                              : Nanoseconds(static_cast<double>(deadline.count()) / speed_);
    WaitOnSteady(lock, cv, origin_, real);
}

ManualClock::ManualClock(WallTime wallOrigin) : wallOrigin_(wallOrigin) {}

ManualClock::~ManualClock() = default;

WallTime ManualClock::WallNow() const {
    return wallOrigin_ + std::chrono::duration_cast<WallTime::duration>(Now());
}

int ManualClock::Waiters() const {
    std::lock_guard g(registry_);
    return static_cast<int>(waiters_.size());
}

int ManualClock::DueWaiters() const {
    std::lock_guard g(registry_);
    return static_cast<int>(std::count_if(waiters_.begin(), waiters_.end(), [this](Waiter* w) {
        return w->deadline.count() <= now_.load();
    }));
}

// The caller holds `lock`. Registration checks the time under the registry lock,
// and Advance notifies while holding each waiter's own mutex, so a wake-up
// between the check and the wait cannot be lost.
void ManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            Duration deadline) {
    if (deadline == kNoDeadline) {
        cv.wait(lock);
        return;
    }
    if (autoAdvance_ && Now() < deadline) {
        lock.unlock();
        AdvanceTo(deadline);
        lock.lock();
        return;
    }
    Waiter self{lock.mutex(), &cv, deadline};
    {
        std::lock_guard g(registry_);
        if (Now() >= deadline) return;
        waiters_.push_back(&self);
    }
    cv.wait(lock);
    lock.unlock();
    {
        std::unique_lock g(registry_);
        registryIdle_.wait(g, [this] { return advancing_ == 0; });
        waiters_.remove(&self);
    }
    lock.lock();
}

void ManualClock::Advance(Duration d) {
    AdvanceTo(SaturatingAdd(Now(), d));
}

// Only the waits this advance makes due are woken: a wait woken early would
// leave the registry for a moment, and `Waiters()` would read low.
void ManualClock::AdvanceTo(Duration t) {
    std::vector<Waiter> snapshot;
    {
        std::lock_guard g(registry_);
        if (t.count() > now_.load()) now_.store(t.count());
        ++advancing_;
        for (Waiter* w : waiters_)
            if (w->deadline.count() <= now_.load()) snapshot.push_back(*w);
    }
    for (const Waiter& w : snapshot) {
        std::lock_guard g(*w.mutex);
        w.cv->notify_all();
    }
    {
        std::lock_guard g(registry_);
        --advancing_;
    }
    registryIdle_.notify_all();
}

}  // namespace vsm
