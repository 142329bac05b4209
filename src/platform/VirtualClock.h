#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Clock.h"

namespace vsm {

// Every participant waits with no deadline pending. Thrown from the blocked
// wait of each participant; the text names them.
class ClockDeadlock : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Discrete-event time: never waits in real time. Participants are the threads
// registered through `ClockParticipant` (workers from before they start until
// their body ends, the host thread through its loop). Time jumps to the
// earliest pending deadline, waking the waits due then, only when every
// participant is blocked in a wait through this clock. A notification through
// `Notify` makes its waiters count as running at once, so time cannot pass
// work just handed over. Threads outside the scheme (not registered) may
// wait and notify; their deadlines are jump targets, but they never hold time
// back.
//
// When every participant waits without deadline and none is pending, the
// deadlock is reported: the observer (if any) gets the text, then each of
// those waits throws `ClockDeadlock`, so threads unwind instead of hanging
// (met in a destructor, it ends the process through std::terminate, still
// with the text). The clock outlives every thread that uses it.
class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(WallTime wallOrigin = WallTime{} + std::chrono::hours(24 * 20000));
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    Duration Now() const override { return Duration(now_.load()); }
    WallTime WallNow() const override;
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   Duration deadline) override;

    void Notify(std::condition_variable& cv) override;
    void JoinThread(std::thread& t) override;
    std::uint64_t AddParticipant(const std::string& name, bool bindToCaller) override;
    void BindParticipant(std::uint64_t id) override;
    void RemoveParticipant(std::uint64_t id) override;

    // Participants blocked in a wait through this clock right now.
    int BlockedParticipants() const;

    // Runs on the clock's scheduling thread with the deadlock text, before the
    // waits throw (e.g. to print a fatal status line). It must not wait on the
    // clock.
    void SetDeadlockObserver(std::function<void(const std::string&)> observer);

  private:
    struct Participant {
        std::string name;
        std::thread::id thread;
        bool blocked = false;
        bool joining = false;  // in JoinThread, outside any wait
        std::thread::id joinTarget;
        int guards = 1;  // a thread that takes part twice leaves with its last guard
    };
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* cv;
        Duration deadline;
        Participant* participant;  // null outside the scheme
        bool woken = false;        // counted as running again
        bool deadlock = false;
    };

    void Schedule();
    // Under `mutex_`: every participant blocked, and a deadline to jump to or
    // a deadlock to report.
    bool HasWorkLocked() const;
    // Under `mutex_`: the earliest deadline of a wait not woken yet.
    Duration EarliestDeadlineLocked() const;
    // Under `mutex_`: marks `w` as running again.
    void WakeLocked(Waiter& w);
    Participant* ParticipantOfCallerLocked();

    std::atomic<std::int64_t> now_{0};
    const WallTime wallOrigin_;

    mutable std::mutex mutex_;
    std::condition_variable scheduleCv_;  // the scheduler looks again
    std::condition_variable idle_;        // no notification in flight
    std::map<std::uint64_t, Participant> participants_;
    std::uint64_t nextId_ = 1;
    int running_ = 0;  // participants not blocked in a wait
    std::list<Waiter*> waiters_;
    int notifying_ = 0;
    bool stop_ = false;
    std::string deadlockText_;
    std::function<void(const std::string&)> observer_;
    std::thread scheduler_;
};

}  // namespace vsm
