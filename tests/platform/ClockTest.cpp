#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MillisecondClock.h"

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
    EXPECT_EQ(clock.WallNow() - ManualClock().WallNow(), std::chrono::milliseconds(1500));
}

TEST(ManualClock, AdvanceWakesATimedWaitAtItsDeadline) {
    ManualClock clock;
    Event never(clock, Event::Reset::Manual);
    bool result = true;
    std::thread waiter([&] { result = never.Wait(Milliseconds(5000)); });
    while (clock.Waiters() == 0) std::this_thread::yield();
    clock.Advance(4999ms);
    EXPECT_EQ(clock.Waiters(), 1) << "woke before its deadline";
    clock.Advance(1ms);
    waiter.join();
    EXPECT_FALSE(result);
}

TEST(ManualClock, AutoAdvanceJumpsToTheDeadline) {
    ManualClock clock;
    clock.SetAutoAdvance(true);
    clock.SleepFor(Milliseconds(3600 * 1000.0));
    EXPECT_EQ(clock.Now(), Duration(std::chrono::hours(1)));
}

TEST(ScaledClock, RunsFasterThanRealTime) {
    ScaledClock clock(1e6);
    const Duration before = clock.Now();
    clock.SleepFor(std::chrono::seconds(2));  // two microseconds of real time
    EXPECT_GE(clock.Now() - before, Duration(std::chrono::seconds(2)));
}

TEST(MillisecondClock, CountsOnAcrossTheTickWrap) {
    struct Step {
        std::uint32_t tick;
        double expected;
    };
    // Started 100 ms before the 32-bit tick wraps, then twice around.
    const std::vector<Step> steps = {
        {0xFFFFFF9Cu, 0},   {0xFFFFFFFFu, 99},       {0u, 100},
        {250u, 350},        {0xFFFFFF9Bu, 4294967295.0}, {5u, 4294967296.0 + 105},
    };
    std::uint32_t tick = 0xFFFFFF9Cu;
    MillisecondClock ms([&tick] { return tick; });
    for (const Step& s : steps) {
        tick = s.tick;
        EXPECT_EQ(ms.Now(), s.expected) << "tick " << s.tick;
    }
}

TEST(MillisecondClock, FollowsTheSharedClockFromStart) {
    ManualClock clock;
    clock.Advance(12345ms);
    MillisecondClock ms(clock);
    clock.Advance(250ms);
    EXPECT_EQ(ms.Now(), 250);
    ms.Start();
    EXPECT_EQ(ms.Now(), 0);
}

}  // namespace
}  // namespace vsm
