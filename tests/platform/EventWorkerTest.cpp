/*
 * Covers Event, a signal with auto or manual reset whose timed waits run on a Clock, and
 * WorkerThread, which runs a body on its own thread with stop requests, timed joins, a suspended
 * start and exception reporting to a StatusSink. Most tests use a manual clock: with auto-advance
 * time-outs pass at once, and without it the test advances the clock itself once a wait is in
 * place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageLoop.h"
#include "platform/StatusSink.h"
#include "platform/WorkerThread.h"
#include "tests/platform/PlatformTestSupport.h"

namespace vsm {
namespace {

using namespace std::chrono_literals;

TEST(Event, AutoResetReleasesOneWaitAndClears) {
    ManualClock clock;
    clock.SetAutoAdvance(true);
    Event e(clock, Event::Reset::Auto);
    e.Set();
    // The event is set, so the first wait succeeds at once and auto-reset clears it; the second
    // wait then times out.
    EXPECT_TRUE(e.Wait(Milliseconds(25)));
    EXPECT_FALSE(e.IsSet());
    EXPECT_FALSE(e.Wait(Milliseconds(25)));
    EXPECT_EQ(clock.Now(), Duration(25ms)) << "a timed-out wait takes its full time";
}

TEST(Event, ManualResetStaysSetUntilReset) {
    ManualClock clock;
    clock.SetAutoAdvance(true);
    // The third argument starts the event set; manual reset keeps it set across successful waits.
    Event e(clock, Event::Reset::Manual, true);
    EXPECT_TRUE(e.Wait(Milliseconds(1)));
    EXPECT_TRUE(e.Wait(Milliseconds(1)));
    e.ResetEvent();
    EXPECT_FALSE(e.Wait(Milliseconds(1)));
}

TEST(Event, SetFromAnotherThreadEndsAnInfiniteWait) {
    ManualClock clock;
    Event e(clock, Event::Reset::Auto);
    // Whether Set lands before or during the wait, the wait must return true.
    std::thread setter([&] { e.Set(); });
    EXPECT_TRUE(e.Wait());
    setter.join();
}

TEST(WorkerThread, JoinsAfterAStopRequest) {
    ManualClock clock;
    StatusSink status;
    std::atomic<int> loops{0};
    // Each pass waits 25 ms for a stop request; WaitForStop returning true ends the body.
    WorkerThread w(clock, status, "loop", [&](WorkerThread& self) {
        while (!self.WaitForStop(Milliseconds(25))) ++loops;
    });
    while (loops < 3) clock.Advance(25ms);
    // RequestStop comes only after the body has counted three passes, the test advancing 25 ms at
    // a time until then.
    w.RequestStop();
    EXPECT_TRUE(w.Join(Milliseconds(1000)));
    EXPECT_TRUE(w.Finished());
}

TEST(WorkerThread, JoinTimesOutWhileTheBodyRuns) {
    ManualClock clock;
    StatusSink status;
    Event release(clock, Event::Reset::Manual);
    WorkerThread w(clock, status, "busy", [&](WorkerThread&) { release.Wait(); });
    std::atomic<bool> joined{true};
    // Without auto-advance the join's 500 ms time-out passes only when the test advances the
    // clock, while the body is still blocked on release.
    std::thread joiner([&] { joined = w.Join(Milliseconds(500)); });
    while (clock.Waiters() == 0) std::this_thread::yield();
    clock.Advance(500ms);
    joiner.join();
    EXPECT_FALSE(joined);
    release.Set();
    // Once released the body ends, and an unbounded join succeeds.
    EXPECT_TRUE(w.Join());
}

// A body that sends to the host window needs the host thread to handle the
// message before it can end: the host's join pumps the loop.
TEST(WorkerThread, AJoinOnTheHostThreadHandlesWhatTheBodySends) {
    // Both an unbounded and a 5 s join on the host thread must handle the worker's Send.
    for (const Duration timeout : {Event::kInfinite, Duration(5s)}) {
        ManualClock clock;
        StatusSink status;
        MessageLoop loop(clock);
        test::FunctionWindow window([](Message& m) { return m.wParam * 2; });
        const WindowHandle h = loop.RegisterWindow(window, "w");
        std::atomic<std::intptr_t> answer{-1};
        WorkerThread w(clock, status, "sender", [&](WorkerThread&) {
            // Message{1, 21, 0, {}} carries 21 as wParam; the window returns twice that.
            answer = loop.Send(h, Message{1, 21, 0, {}});
        });
        test::Watchdog watchdog([&] { loop.Quit(); });
        EXPECT_TRUE(w.Join(timeout)) << "time-out " << timeout.count();
        EXPECT_EQ(answer, 42) << "time-out " << timeout.count();
    }
}

TEST(WorkerThread, TwoThreadsMayJoinTheSameWorker) {
    ManualClock clock;
    StatusSink status;
    Event release(clock, Event::Reset::Manual);
    WorkerThread w(clock, status, "w", [&](WorkerThread&) { release.Wait(); });
    std::atomic<int> joined{0};
    std::vector<std::thread> joiners;
    // Both joins wait on the same body, and each must report it finished.
    for (int i = 0; i < 2; ++i) joiners.emplace_back([&] { joined += w.Join() ? 1 : 0; });
    release.Set();
    for (auto& t : joiners) t.join();
    EXPECT_EQ(joined, 2);
    EXPECT_TRUE(w.Join());
}

TEST(WorkerThread, SuspendedRunsNothingUntilResumed) {
    ManualClock clock;
    StatusSink status;
    std::atomic<bool> ran{false};
    // Started suspended, the body does not run until Resume.
    WorkerThread w(
        clock, status, "later", [&](WorkerThread&) { ran = true; }, WorkerThread::Start::Suspended);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(w.Finished());
    w.Resume();
    EXPECT_TRUE(w.Join());
    EXPECT_TRUE(ran);
}

// The bodies report from their own threads in no set order, so the lines are sorted first; a
// thrown int, not a std::exception, is reported as unknown error.
TEST(WorkerThread, ReportsEveryExceptionAsAnExceptionLine) {
    ManualClock clock;
    StatusSink status;
    StatusRecorder rec(status);
    {
        WorkerThread a(clock, status, "measure",
                       [](WorkerThread&) { throw std::runtime_error("ADC overflow"); });
        WorkerThread b(clock, status, "locate", [](WorkerThread&) { throw 42; });
        EXPECT_TRUE(a.Join());
        EXPECT_TRUE(b.Join());
    }
    auto lines = rec.Lines();
    ASSERT_EQ(lines.size(), 2u);
    std::sort(lines.begin(), lines.end(), [](auto& x, auto& y) { return x.text < y.text; });
    EXPECT_EQ(lines[0].text, "Exception: ADC overflow (measure)");
    EXPECT_EQ(lines[1].text, "Exception: unknown error (locate)");
    EXPECT_EQ(lines[0].level, StatusLevel::Error);
}

TEST(WorkerThread, DestructionStopsAndJoins) {
    ManualClock clock;
    StatusSink status;
    std::atomic<bool> sawStop{false};
    {
        // WaitForStop with kInfinite returns only on a stop request, so sawStop being true after
        // the scope shows destruction requested stop and joined.
        WorkerThread w(clock, status, "w", [&](WorkerThread& self) {
            self.WaitForStop(Event::kInfinite);
            sawStop = self.StopRequested();
        });
    }
    EXPECT_TRUE(sawStop);
}

}  // namespace
}  // namespace vsm
