/*
 * Tests Delay, which waits a number of milliseconds in slices of at most 100 ms on the given
 * clock, runs the shutdown test before each slice and once at the end, and handles queued messages
 * and timers between slices. Its options are {clock, loop or nullptr, shutdown test or nullptr}.
 * With an auto-advancing manual clock each slice jumps time forward, so long delays take no real
 * time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Delay.h"
#include "platform/MessageLoop.h"

namespace vsm {
namespace {

using namespace std::chrono_literals;

// Counts handled messages and returns the new count.
class CountingWindow : public MessageTarget {
  public:
    std::intptr_t HandleMessage(Message&) override { return ++handled; }
    int handled = 0;
};

TEST(Delay, TenSecondsPassUnderTheManualClockWithoutRealWaiting) {
    ManualClock clock;
    clock.SetAutoAdvance(true);
    MessageLoop loop(clock);
    CountingWindow w;
    const WindowHandle h = loop.RegisterWindow(w, "w");
    int ticks = 0;
    // A timer with a 1000 ms interval, enabled from the start.
    Timer timer(
        loop, [&](Timer&) { ++ticks; }, 1000, true);
    loop.Post(h, Message{});

    // 10000 ms runs as 100 slices; the timer comes due ten times and the posted message is handled
    // once.
    Delay({clock, &loop, nullptr}, 10000);

    EXPECT_EQ(clock.Now(), Duration(10s));
    EXPECT_EQ(w.handled, 1) << "messages are pumped between slices";
    EXPECT_EQ(ticks, 10) << "the host's timers keep running during the delay";
}

TEST(Delay, WaitsInSlicesOfAtMostOneHundredMilliseconds) {
    struct Case {
        double ms;
        std::size_t slices;
    };
    // 250 ms runs as 100, 100 and 50 ms; 0.5 ms still takes one slice.
    for (const Case c : {Case{10000, 100}, Case{250, 3}, Case{100, 1}, Case{0.5, 1}}) {
        ManualClock clock;
        clock.SetAutoAdvance(true);
        // The shutdown test runs before every slice and once at the end.
        std::vector<Duration> seen;
        Delay({clock, nullptr,
               [&] {
                   seen.push_back(clock.Now());
                   return false;
               }},
              c.ms);
        // One check per slice plus the final one.
        ASSERT_EQ(seen.size(), c.slices + 1) << c.ms << " ms";
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_LE(seen[i] - seen[i - 1], Duration(100ms)) << c.ms << " ms";
        EXPECT_EQ(clock.Now(), Milliseconds(c.ms)) << c.ms << " ms";
    }
}

TEST(Delay, EndsEarlyOnceShuttingDown) {
    ManualClock clock;
    clock.SetAutoAdvance(true);
    std::atomic<int> optionState{0};
    int slices = 0;
    Delay({clock, nullptr,
           [&] {
               // The fourth check reports shutdown, after three 100 ms slices have run.
               if (++slices == 4) optionState = -1;
               return optionState.load() == -1;
           }},
          10000);
    EXPECT_EQ(clock.Now(), Duration(300ms));
}

TEST(Delay, AnEndlessDelayRunsInSlicesUntilShutdown) {
    // Both an infinite and a 1e13 ms delay run slice by slice; the fifth check ends them after
    // four slices, at 1000 + 400 ms.
    for (const double ms : {std::numeric_limits<double>::infinity(), 1e13}) {
        ManualClock clock;
        clock.SetAutoAdvance(true);
        clock.Advance(1s);
        int checks = 0;
        Delay({clock, nullptr, [&] { return ++checks == 5; }}, ms);
        EXPECT_EQ(clock.Now(), Duration(1400ms)) << ms << " ms";
    }
}

TEST(Delay, OffTheHostThreadDoesNotPump) {
    ManualClock clock;
    MessageLoop loop(clock);
    CountingWindow w;
    const WindowHandle h = loop.RegisterWindow(w, "w");
    loop.Post(h, Message{});
    std::atomic<bool> done{false};
    // The worker is not the thread that built the loop, so its Delay must leave the posted message
    // alone; the main thread advances 10 ms at a time until the 200 ms pass.
    std::thread worker([&] {
        Delay({clock, &loop, nullptr}, 200);
        done = true;
    });
    while (!done) {
        clock.Advance(10ms);
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(w.handled, 0);
}

}  // namespace
}  // namespace vsm
