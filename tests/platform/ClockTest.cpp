/*
 * Exercises the clocks behind timed waits: a manual clock that moves only when advanced or, with
 * auto-advance, jumps to a wait's deadline; the conversion of millisecond doubles to nanosecond
 * Durations and saturating sums; a scaled clock; and a millisecond counter. Tests that cross
 * threads use the manual clock's Waiters() count or a test::ProbeClock's records, yielding until a
 * wait is registered before advancing, so an advance never comes before the wait it should end.
 * test::ProbeClock wraps another clock and keeps the deadlines and waits handed to it for
 * checking.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MillisecondClock.h"
#include "tests/platform/PlatformTestSupport.h"

namespace vsm {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, TimeMovesOnlyWhenAdvanced) {
    ManualClock clock;
    EXPECT_EQ(clock.Now(), Duration(0));
    clock.Advance(1500ms);
    EXPECT_EQ(clock.Now(), Duration(1500ms));
    clock.AdvanceTo(1000ms);  // never backwards
    EXPECT_EQ(clock.Now(), Duration(1500ms));
    // WallNow moves with Now: compared with a fresh clock's wall reading it is exactly the 1500 ms
    // advanced.
    EXPECT_EQ(clock.WallNow() - ManualClock().WallNow(), std::chrono::milliseconds(1500));
}

TEST(ManualClock, AdvanceWakesATimedWaitAtItsDeadline) {
    ManualClock clock;
    Event never(clock, Event::Reset::Manual);
    bool result = true;
    // The manual-reset event is never set, so the wait can end only by its 5000 ms time-out, which
    // the test reaches by advancing the clock.
    std::thread waiter([&] { result = never.Wait(Milliseconds(5000)); });
    while (clock.Waiters() == 0) std::this_thread::yield();
    // 4999 ms is one millisecond short of the deadline, so the wait must still be registered.
    clock.Advance(4999ms);
    EXPECT_EQ(clock.Waiters(), 1) << "woke before its deadline";
    clock.Advance(1ms);
    waiter.join();
    // Wait returns false when it ends by time-out.
    EXPECT_FALSE(result);
}

// Each wait is woken by the advance that reaches its deadline and by no other:
// a wait woken early leaves the clock's registry for a moment, so `Waiters()`
// would read low right after the advance.
TEST(ManualClock, AnAdvanceWakesOnlyTheWaitsItMakesDue) {
    ManualClock clock;
    // The atomic done flag makes Sleeper immovable, hence the vector of unique_ptr, which also
    // keeps each address stable for the thread that refers to it.
    struct Sleeper {
        Duration deadline{};
        int wakeUps = 0;
        Duration wokeAt{};
        std::atomic<bool> done{false};
    };
    std::vector<std::unique_ptr<Sleeper>> sleepers;
    // Deadlines are given out of order: 300, 100 and 200 ms.
    for (auto ms : {300ms, 100ms, 200ms})
        sleepers.emplace_back(std::make_unique<Sleeper>())->deadline = ms;
    std::vector<std::thread> threads;
    for (auto& s : sleepers)
        threads.emplace_back([&clock, &s = *s] {
            std::mutex m;
            std::condition_variable cv;
            std::unique_lock lock(m);
            // Loops until the clock reaches the deadline, so any wake-up before it would show as a
            // second count in wakeUps.
            while (clock.Now() < s.deadline) {
                clock.WaitUntil(lock, cv, s.deadline);
                ++s.wakeUps;
            }
            s.wokeAt = clock.Now();
            s.done = true;
        });
    while (clock.Waiters() < 3) std::this_thread::yield();
    // Six 50 ms steps reach 300 ms: the 100 ms wait falls due at step 2, the 200 ms wait at step 4
    // and the 300 ms wait at step 6.
    for (int step = 1; step <= 6; ++step) {
        clock.Advance(50ms);
        int pending = 0;
        for (auto& s : sleepers) {
            // Waits already due are given time to finish, so Waiters() must then equal the waits
            // still pending.
            if (s->deadline <= clock.Now()) {
                while (!s->done) std::this_thread::yield();
            } else {
                ++pending;
            }
        }
        EXPECT_EQ(clock.Waiters(), pending) << "at " << clock.Now().count() << " ns";
    }
    for (auto& t : threads) t.join();
    // One wake-up each proves no early wake; waking exactly at its deadline shows the 50 ms steps
    // land on each deadline.
    for (auto& s : sleepers) {
        EXPECT_EQ(s->wakeUps, 1) << "deadline " << s->deadline.count();
        EXPECT_EQ(s->wokeAt, s->deadline);
    }
}

TEST(ManualClock, AutoAdvanceJumpsToTheDeadline) {
    ManualClock clock;
    clock.SetAutoAdvance(true);
    // 3600 * 1000 ms is one hour; the sleep returns at once and leaves the clock at its deadline.
    clock.SleepFor(Milliseconds(3600 * 1000.0));
    EXPECT_EQ(clock.Now(), Duration(std::chrono::hours(1)));
}

// Milliseconds turns a double count of milliseconds into nanoseconds, so 1.5 becomes 1500000;
// values beyond the Duration range, infinities included, clamp to max or min, and NaN yields zero.
TEST(Deadlines, HoldAtTheEndsOfTheRange) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct MsCase {
        double ms;
        Duration expected;
    };
    for (const MsCase c : {MsCase{1.5, Duration(1500000)}, MsCase{-2, Duration(-2000000)},
                           MsCase{1e13, Duration::max()}, MsCase{inf, Duration::max()},
                           MsCase{-1e13, Duration::min()}, MsCase{-inf, Duration::min()},
                           MsCase{std::nan(""), Duration::zero()}})
        EXPECT_EQ(Milliseconds(c.ms), c.expected) << c.ms << " ms";

    // SaturatingAdd clamps instead of wrapping: 5 s plus max - 1 ns exceeds max and gives max, and
    // -5 s plus min clamps to min.
    struct SumCase {
        Duration t, d, expected;
    };
    const Duration max = Duration::max();
    for (const SumCase c :
         {SumCase{5s, 2s, Duration(7s)}, SumCase{5s, max, max}, SumCase{5s, max - Duration(1), max},
          SumCase{max, Duration(1), max}, SumCase{-Duration(5s), Duration::min(), Duration::min()}})
        EXPECT_EQ(SaturatingAdd(c.t, c.d), c.expected) << c.t.count() << " + " << c.d.count();
}

// Waits whose time-out reaches past the end of time hand the clock no deadline,
// instead of a sum wrapped into the past that ends them at once.
TEST(Deadlines, ATimeOutPastTheEndOfTimeIsNoDeadline) {
    struct Case {
        std::string what;
        std::function<void(Clock&)> wait;
    };
    const Duration max = Duration::max();
    const std::vector<Case> cases = {
        {"SleepFor(max)", [&](Clock& c) { c.SleepFor(max); }},
        {"SleepFor(max - 1 ns)", [&](Clock& c) { c.SleepFor(max - Duration(1)); }},
        {"Event::Wait(max - 1 ns)",
         [&](Clock& c) { Event(c, Event::Reset::Auto).Wait(max - Duration(1)); }},
        {"Event::Wait(1e13 ms)",
         [&](Clock& c) { Event(c, Event::Reset::Auto).Wait(Milliseconds(1e13)); }},
        {"Event::Wait(infinite ms)",
         [&](Clock& c) {
             Event(c, Event::Reset::Auto)
                 .Wait(Milliseconds(std::numeric_limits<double>::infinity()));
         }},
    };
    for (const Case& c : cases) {
        // Starting at 5 s makes every time-out overflow when added, even max - 1 ns, and 1e13 ms,
        // which Milliseconds already clamps to max.
        ManualClock inner;
        inner.Advance(5s);
        test::ProbeClock probe(inner);
        // The hook throws from the wait so no case blocks; EXPECT_THROW thus also proves the call
        // reached a wait.
        probe.onWait = [](Duration) { throw test::StopWaiting{}; };
        EXPECT_THROW(c.wait(probe), test::StopWaiting) << c.what << " did not wait";
        // Each call must record exactly one deadline, kNoDeadline.
        EXPECT_EQ(probe.Deadlines(), std::vector<Duration>{kNoDeadline}) << c.what;
    }
}

// A wait without deadline must block until notified on every clock: returning
// at once would spin the waiter while it holds the caller's mutex.
TEST(Deadlines, AWaitWithoutDeadlineEndsOnlyWhenNotified) {
    // Each case pairs a clock with either kNoDeadline or a deadline far beyond the test's run
    // time.
    struct Case {
        std::string clock;
        std::function<std::unique_ptr<Clock>()> make;
        Duration deadline;
    };
    const auto real = [] { return std::make_unique<RealClock>(); };
    const auto scaled = [](double speed) {
        return [speed] { return std::make_unique<ScaledClock>(speed); };
    };
    const auto manual = [](bool autoAdvance) {
        return [autoAdvance] {
            auto c = std::make_unique<ManualClock>();
            c->SetAutoAdvance(autoAdvance);
            return c;
        };
    };
    const Duration almost = Duration::max() - Duration(1);
    const std::vector<Case> cases = {
        {"real", real, kNoDeadline},
        {"real", real, almost},
        {"scaled x1", scaled(1), kNoDeadline},
        {"scaled x0.25", scaled(0.25), kNoDeadline},
        {"scaled x0.25", scaled(0.25), Duration(std::chrono::hours(24 * 365 * 100))},
        {"scaled x1000", scaled(1000), kNoDeadline},
        {"manual", manual(false), kNoDeadline},
        {"manual, auto-advance", manual(true), kNoDeadline},
    };
    for (const Case& c : cases) {
        const auto clock = c.make();
        const Duration before = clock->Now();
        std::mutex m;
        std::condition_variable cv;
        bool notified = false;
        bool sawNotification = false;
        std::atomic<bool> waiting{false};
        // The waiter sets waiting while holding m, and WaitUntil releases m; the main thread's
        // lock can be taken only after that, so the notification cannot come before the wait.
        std::thread waiter([&] {
            std::unique_lock lock(m);
            waiting = true;
            clock->WaitUntil(lock, cv, c.deadline);
            // Read under the mutex WaitUntil reacquired: true shows the wait returned after the
            // notification.
            sawNotification = notified;
        });
        while (!waiting) std::this_thread::yield();
        {
            std::lock_guard g(m);  // free only once the waiter is in its wait
            notified = true;
        }
        cv.notify_all();
        waiter.join();
        EXPECT_TRUE(sawNotification) << c.clock << ", deadline " << c.deadline.count();
        // Neither plain nor auto-advancing manual clocks may move time for a wait without
        // deadline.
        if (dynamic_cast<ManualClock*>(clock.get())) {
            EXPECT_EQ(clock->Now(), before) << c.clock << ": no deadline is no jump";
        }
    }
}

TEST(ScaledClock, RunsFasterThanRealTime) {
    ScaledClock clock(1e6);
    const Duration before = clock.Now();
    clock.SleepFor(std::chrono::seconds(2));  // two microseconds of real time
    // GE, not EQ: scheduling delays in real time only add clock time.
    EXPECT_GE(clock.Now() - before, Duration(std::chrono::seconds(2)));
}

TEST(MillisecondClock, CountsOnAcrossTheTickWrap) {
    struct Step {
        std::uint32_t tick;
        double expected;
    };
    // Started 100 ms before the 32-bit tick wraps, then twice around.
    const std::vector<Step> steps = {
        {0xFFFFFF9Cu, 0}, {0xFFFFFFFFu, 99},           {0u, 100},
        {250u, 350},      {0xFFFFFF9Bu, 4294967295.0}, {5u, 4294967296.0 + 105},
    };
    std::uint32_t tick = 0xFFFFFF9Cu;
    // Built from a tick function, the counter reads the captured tick, so each step sets tick
    // before reading Now.
    MillisecondClock ms([&tick] { return tick; });
    // Each read adds the unsigned tick difference since the last read: from 0xFFFFFF9B to 5 is 106
    // ticks, taking 4294967295 to 4294967296 + 105.
    for (const Step& s : steps) {
        tick = s.tick;
        EXPECT_EQ(ms.Now(), s.expected) << "tick " << s.tick;
    }
}

TEST(MillisecondClock, FromTheSharedClockCountsOnAcrossLongGapsBetweenReads) {
    ManualClock clock;
    clock.Advance(12345ms);
    // Built on the shared clock, the counter starts at zero at construction, ignoring the 12345 ms
    // already passed, and counts gaps longer than 2^32 ms in full.
    MillisecondClock ms(clock);
    double expected = 0;
    // Running sums: 2^32 + 5, then 4 * 2^32 + 5, then 4 * 2^32 + 6 ms.
    for (double gap : {4294967296.0 + 5, 3 * 4294967296.0, 1.0}) {
        clock.Advance(Milliseconds(gap));
        expected += gap;
        EXPECT_EQ(ms.Now(), expected) << "after a gap of " << gap << " ms";
    }
}

TEST(MillisecondClock, FollowsTheSharedClockFromStart) {
    ManualClock clock;
    clock.Advance(12345ms);
    MillisecondClock ms(clock);
    clock.Advance(250ms);
    EXPECT_EQ(ms.Now(), 250);
    // Start moves the counter's origin to the current time.
    ms.Start();
    EXPECT_EQ(ms.Now(), 0);
}

}  // namespace
}  // namespace vsm
