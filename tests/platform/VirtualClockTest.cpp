/*
 * Exercises VirtualClock, whose time jumps ahead only when every participant thread is waiting. It
 * runs the clock together with the event, worker thread, message loop, timer and delay primitives
 * that wait through it. ClockParticipant registers a thread that holds time back while it runs,
 * and the WorkerThreads here take part the same way. Timeline stamps named marks with the clock's
 * time under a mutex, so any thread may mark, and most tests compare the complete ordered list.
 * The last tests cover deadlock reports and a measurement-like host and worker run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Delay.h"
#include "platform/Event.h"
#include "platform/MessageLoop.h"
#include "platform/StatusSink.h"
#include "platform/VirtualClock.h"
#include "platform/WorkerThread.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/TestSupport.h"

namespace vsm {
namespace {

using namespace std::chrono_literals;

// What happened when, from any thread.
class Timeline {
  public:
    // Only reads the clock, so marking never waits and never moves time.
    explicit Timeline(const Clock& clock) : clock_(clock) {}
    void Mark(const std::string& what) {
        std::lock_guard g(mutex_);
        // The time is read under the lock, so list order and time order agree.
        entries_.push_back({clock_.Now(), what});
    }
    struct Entry {
        Duration at;
        std::string what;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> Entries() const {
        std::lock_guard g(mutex_);
        return entries_;
    }

  private:
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Lets gtest print an entry as "<ms> ms <text>" when a comparison fails.
void PrintTo(const Timeline::Entry& e, std::ostream* os) {
    *os << ToMilliseconds(e.at) << " ms " << e.what;
}

TEST(VirtualClock, TimeJumpsOnlyWhenEveryParticipantWaits) {
    VirtualClock clock;
    StatusSink status;
    ClockParticipant self(clock, "test");
    Timeline timeline(clock);
    WorkerThread sleeper(clock, status, "sleeper", [&](WorkerThread&) {
        clock.SleepFor(5s);
        timeline.Mark("sleeper");
    });
    while (clock.BlockedParticipants() < 1) std::this_thread::yield();
    // The yields give time a chance to move wrongly. It must stay at 0 while the running test
    // thread is a participant.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_EQ(clock.Now(), Duration(0)) << "time passed while the test thread ran";

    // The test sleeps 1s then 10s, and the sleeper sleeps 5s. Time jumps 0 to 1s (test), 1s to 5s
    // (sleeper), then 5s to 11s (test), matching the expected marks.
    clock.SleepFor(1s);
    timeline.Mark("test");
    clock.SleepFor(10s);
    timeline.Mark("test");
    EXPECT_TRUE(sleeper.Join());
    EXPECT_EQ(timeline.Entries(),
              (std::vector<Timeline::Entry>{{1s, "test"}, {5s, "sleeper"}, {11s, "test"}}));
}

// Threads outside the scheme never hold time back, running or waiting, and
// their deadlines are met like any other.
TEST(VirtualClock, AThreadOutsideTheSchemeNeverHoldsTimeBack) {
    VirtualClock clock;
    StatusSink status;
    // The test thread is no participant here, so its wait without a deadline holds nothing. The
    // worker's 5s sleep runs out and sets the event.
    Event done(clock, Event::Reset::Manual);
    WorkerThread worker(clock, status, "worker", [&](WorkerThread&) {
        clock.SleepFor(5s);
        done.Set();
        clock.SleepFor(5s);
    });
    EXPECT_TRUE(done.Wait());
    EXPECT_GE(clock.Now(), Duration(5s));
    while (!worker.Finished()) std::this_thread::yield();
    // With the worker finished after its second 5s sleep, time stops at 10s.
    EXPECT_EQ(clock.Now(), Duration(10s));
    // An outside thread's own sleep still gets its deadline: time moves on to exactly 11s.
    clock.SleepFor(1s);
    EXPECT_EQ(clock.Now(), Duration(11s));
}

// A participant joining a thread counts as waiting, or time would stand still
// for the thread it waits for.
TEST(VirtualClock, AJoinThroughTheClockLetsTimePass) {
    VirtualClock clock;
    ClockParticipant self(clock, "test");
    // Bind::Later registers the participant before its thread exists, so time cannot move before
    // the thread binds.
    ClockParticipant sleeper(clock, "sleeper", ClockParticipant::Bind::Later);
    std::thread t([&] {
        sleeper.BindToThisThread();
        clock.SleepFor(5s);
        // Leaving before the thread ends takes the participant out, so it no longer holds time.
        sleeper.Leave();
    });
    // JoinThread counts the test participant as waiting, so time can run the sleeper's 5s.
    clock.JoinThread(t);
    EXPECT_EQ(clock.Now(), Duration(5s));
}

// What is left of a thread past its part ends by itself: its joiner counts as
// running, so a wait without deadline elsewhere is no deadlock meanwhile.
TEST(VirtualClock, JoiningAThreadPastItsPartIsNoDeadlock) {
    VirtualClock clock;
    std::atomic<int> deadlocks{0};
    // Counts deadlock reports, and the test expects none.
    clock.SetDeadlockObserver([&](const std::string&) { ++deadlocks; });
    StatusSink status;
    StatusRecorder recorder(status);
    ClockParticipant self(clock, "test");
    Event release(clock, Event::Reset::Manual);
    WorkerThread waiter(clock, status, "waiter", [&](WorkerThread&) { release.Wait(); });
    ClockParticipant ending(clock, "ending", ClockParticipant::Bind::Later);
    std::atomic<bool> left{false}, joining{false};
    std::thread t([&] {
        ending.BindToThisThread();
        // The thread leaves at once, then keeps running outside the scheme until the join starts.
        ending.Leave();
        left = true;
        while (!joining) std::this_thread::yield();
        for (int i = 0; i < 10000; ++i) std::this_thread::yield();
    });
    while (!left || clock.BlockedParticipants() != 1) std::this_thread::yield();
    // Now waiter is the only blocked participant, waiting with no deadline. The join must count
    // the test as running, or every participant would seem to wait forever.
    joining = true;
    clock.JoinThread(t);
    release.Set();
    EXPECT_TRUE(waiter.Join());
    EXPECT_EQ(deadlocks.load(), 0);
    // No status text means no worker reported an exception.
    EXPECT_TRUE(test::StatusTexts(recorder).empty());
}

// The woken side runs at the instant of the hand-over even though the giver
// goes straight back to a long sleep.
TEST(VirtualClock, AHandOverWakesTheReceiverAtTheSameInstant) {
    VirtualClock clock;
    StatusSink status;
    MessageLoop loop(clock);  // the test thread is the host
    Timeline timeline(clock);
    test::FunctionWindow window([&](Message& m) {
        timeline.Mark("host handles " + std::to_string(m.msg));
        if (m.msg == 3) loop.Quit();
        return 0;
    });
    const WindowHandle h = loop.RegisterWindow(window, "w");
    Event first(clock, Event::Reset::Auto);
    Event second(clock, Event::Reset::Auto);
    WorkerThread giver(clock, status, "giver", [&](WorkerThread&) {
        // Traced: giver sets first at 2s, and relay and last both mark at 2s despite the following
        // 100s sleep. The Post at 102s is handled at 102s, and the Send at 202s returns at the
        // instant the host handles it. Relay posts the quit message 3 at 2s + 1000s = 1002s.
        clock.SleepFor(2s);
        first.Set();
        clock.SleepFor(100s);
        loop.Post(h, Message{1, 0, 0, {}});
        clock.SleepFor(100s);
        loop.Send(h, Message{2, 0, 0, {}});
        timeline.Mark("giver back from send");
        clock.SleepFor(100s);
    });
    WorkerThread relay(clock, status, "relay", [&](WorkerThread&) {
        first.Wait();
        timeline.Mark("relay");
        second.Set();
        clock.SleepFor(1000s);
        loop.Post(h, Message{3, 0, 0, {}});
    });
    WorkerThread last(clock, status, "last", [&](WorkerThread&) {
        second.Wait();
        timeline.Mark("last");
    });
    loop.Run();
    EXPECT_EQ(timeline.Entries(), (std::vector<Timeline::Entry>{
                                      {2s, "relay"},
                                      {2s, "last"},
                                      {102s, "host handles 1"},
                                      {202s, "host handles 2"},
                                      {202s, "giver back from send"},
                                      {1002s, "host handles 3"},
                                  }));
}

TEST(VirtualClock, TimersAndTimedWaitsFireInDeadlineOrder) {
    VirtualClock clock;
    StatusSink status;
    MessageLoop loop(clock);
    Timeline timeline(clock);
    // Fires every 300 ms, as the expected marks show.
    Timer fast(
        loop, [&](Timer&) { timeline.Mark("timer 300"); }, 300, true);
    Timer slow(
        loop,
        [&](Timer&) {
            timeline.Mark("timer 700");
            // Quits on the second tick of the 700 ms timer, at 1400 ms.
            if (clock.Now() >= 1400ms) loop.Quit();
        },
        700, true);
    Event never(clock, Event::Reset::Manual);
    WorkerThread waiter(clock, status, "waiter", [&](WorkerThread& self) {
        // The event is never set, so this wait ends at its 500 ms deadline. The stop wait that
        // follows ends 450 ms later, at 950 ms.
        never.Wait(Milliseconds(500));
        timeline.Mark("wait 500");
        self.WaitForStop(Milliseconds(450));
        timeline.Mark("wait 450");
    });
    loop.Run();
    const std::vector<Timeline::Entry> expected = {
        {300ms, "timer 300"}, {500ms, "wait 500"}, {600ms, "timer 300"},  {700ms, "timer 700"},
        {900ms, "timer 300"}, {950ms, "wait 450"}, {1200ms, "timer 300"}, {1400ms, "timer 700"},
    };
    EXPECT_EQ(timeline.Entries(), expected);
}

TEST(VirtualClock, SleepersWakeEachAtTheirOwnDeadline) {
    VirtualClock clock;
    StatusSink status;
    ClockParticipant self(clock, "test");  // holds time until every sleeper is made
    // The pair of 400 ms naps and the 1 ms nap check that equal and tiny deadlines each wake their
    // own sleeper.
    const std::vector<Duration> naps = {700ms, 100ms, 400ms, 400ms, 1000ms, 1ms};
    std::vector<std::vector<Duration>> woke(naps.size());
    std::vector<std::unique_ptr<WorkerThread>> sleepers;
    for (std::size_t i = 0; i < naps.size(); ++i)
        sleepers.push_back(std::make_unique<WorkerThread>(
            clock, status, "sleeper " + std::to_string(i), [&, i](WorkerThread&) {
                for (int k = 0; k < 3; ++k) {
                    clock.SleepFor(naps[i]);
                    woke[i].push_back(clock.Now());
                }
            }));
    for (auto& s : sleepers) EXPECT_TRUE(s->Join());
    for (std::size_t i = 0; i < naps.size(); ++i)
        EXPECT_EQ(woke[i], (std::vector<Duration>{naps[i], 2 * naps[i], 3 * naps[i]}))
            << "sleeper " << i;
    // The longest sleeper, 3 × 1000 ms, sets the final time.
    EXPECT_EQ(clock.Now(), Duration(3000ms));
}

TEST(VirtualClock, ReportsADeadlockWithTheWaitingThreads) {
    VirtualClock clock;
    StatusSink status;
    StatusRecorder recorder(status);
    std::vector<std::string> observed;
    clock.SetDeadlockObserver([&](const std::string& text) { observed.push_back(text); });
    ClockParticipant self(clock, "test");
    Event never(clock, Event::Reset::Manual);
    WorkerThread measure(clock, status, "measure", [&](WorkerThread&) {
        clock.SleepFor(3s);
        never.Wait();
    });
    std::string report;
    // Once measure's 3s sleep ends and it also waits with no deadline, every participant waits.
    // This wait then throws ClockDeadlock.
    try {
        never.Wait();
    } catch (const ClockDeadlock& e) {
        report = e.what();
    }
    // measure's wait ends with the exception too. Its worker reports that to status, and Join
    // still returns true.
    EXPECT_TRUE(measure.Join());
    EXPECT_EQ(report,
              "Virtual clock deadlock at 3000.000 ms: every thread waits with no deadline "
              "pending: measure, test");
    EXPECT_EQ(observed, std::vector<std::string>{report});
    // The same text reaches the observer once and the status sink once, tagged with the worker's
    // name.
    EXPECT_EQ(test::StatusTexts(recorder),
              std::vector<std::string>{"Exception: " + report + " (measure)"});
}

// A measurement-like run: a polling timer on the host, a worker sending to
// the host every 100 ms, the host in its loop and then in a pumping delay,
// then stop and join.
TEST(VirtualClock, RunsTheHostAndWorkerPrimitives) {
    VirtualClock clock;
    StatusSink status;
    MessageLoop loop(clock);
    int handled = 0;
    test::FunctionWindow window([&](Message&) { return ++handled; });
    const WindowHandle h = loop.RegisterWindow(window, "w");
    std::vector<Duration> ticks;
    // Polls every 250 ms on the host, as the tick expectations show.
    Timer poll(
        loop, [&](Timer&) { ticks.push_back(clock.Now()); }, 250, true);
    std::vector<Duration> answered;
    WorkerThread worker(clock, status, "worker", [&](WorkerThread& self) {
        // Sends to the host every 100 ms until a stop is requested.
        while (!self.WaitForStop(Milliseconds(100))) {
            loop.Send(h, Message{});
            answered.push_back(clock.Now());
        }
    });
    while (clock.Now() < 1000ms) loop.WaitAndProcess(Duration(1000ms));
    // The host pumps until 1000 ms, seeing the four ticks due so far.
    EXPECT_EQ(ticks, (std::vector<Duration>{250ms, 500ms, 750ms, 1000ms}));
    // The delay pumps only between its slices, so sends wait for a slice end.
    Delay({clock, &loop, nullptr}, 500);
    // The 500 ms delay started at 1000 ms ends at 1500 ms.
    EXPECT_EQ(clock.Now(), Duration(1500ms));
    worker.RequestStop();
    EXPECT_TRUE(worker.Join());
    // Requesting the stop and joining take no virtual time.
    EXPECT_EQ(clock.Now(), Duration(1500ms));
    ASSERT_GE(answered.size(), 10u);
    EXPECT_EQ(handled, static_cast<int>(answered.size()));
    // The send made at 1000 ms may meet the host already in the delay.
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(answered[i], Duration(100ms) * static_cast<int>(i + 1));
    // Two more ticks arrive while the delay pumps, making six in all.
    EXPECT_EQ(ticks.size(), 6u) << "ticks at the slice ends of the delay";
}

}  // namespace
}  // namespace vsm
