#pragma once

// Helpers of the platform tests: a clock that watches the waits made through
// it, and a window made of a function.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageLoop.h"

namespace vsm::test {

// Thrown by a probe's `onWait` to leave a wait that would otherwise never end.
struct StopWaiting {};

// Passes every call to `inner`, recording the deadline of each wait first.
class ProbeClock final : public Clock {
  public:
    explicit ProbeClock(Clock& inner) : inner_(inner) {}

    Duration Now() const override { return inner_.Now(); }
    WallTime WallNow() const override { return inner_.WallNow(); }
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   Duration deadline) override {
        {
            std::lock_guard g(mutex_);
            deadlines_.push_back(deadline);
        }
        waits_.fetch_add(1);
        if (onWait) onWait(deadline);
        inner_.WaitUntil(lock, cv, deadline);
    }

    std::vector<Duration> Deadlines() const {
        std::lock_guard g(mutex_);
        return deadlines_;
    }
    int Waits() const { return waits_.load(); }

    // Runs at the start of every wait, on the waiting thread; set before use.
    std::function<void(Duration)> onWait;

  private:
    Clock& inner_;
    mutable std::mutex mutex_;
    std::vector<Duration> deadlines_;
    std::atomic<int> waits_{0};
};

// Keeps a broken test from hanging: unless destroyed first, calls `rescue`
// after `limit` of real time (never reached by a passing test).
class Watchdog {
  public:
    explicit Watchdog(std::function<void()> rescue, Duration limit = std::chrono::seconds(20))
        : thread_([this, rescue = std::move(rescue), limit] {
              if (!disarmed_.Wait(limit)) rescue();
          }) {}
    ~Watchdog() {
        disarmed_.Set();
        thread_.join();
    }

  private:
    RealClock real_;
    Event disarmed_{real_, Event::Reset::Manual};
    std::thread thread_;
};

class FunctionWindow final : public MessageTarget {
  public:
    explicit FunctionWindow(std::function<std::intptr_t(Message&)> f) : f_(std::move(f)) {}
    std::intptr_t HandleMessage(Message& m) override { return f_(m); }

  private:
    std::function<std::intptr_t(Message&)> f_;
};

}  // namespace vsm::test
