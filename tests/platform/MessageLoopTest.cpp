/*
 * Tests MessageLoop, which delivers messages to registered MessageTarget windows by handle on the
 * thread that built the loop, and Timer, whose due ticks the loop runs while processing. Send from
 * another thread blocks until the host thread handles the message and returns the handler's
 * result; Post queues a message with an optional std::any payload; Quit ends Run and answers
 * still-queued sends with 0. Timers run on the loop's clock, so the manual clock decides when they
 * come due, and WaitAndProcess sleeps until a message, the next timer or the given deadline.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageLoop.h"
#include "tests/platform/PlatformTestSupport.h"

namespace vsm {
namespace {

using namespace std::chrono_literals;

class RecordingWindow : public MessageTarget {
  public:
    // Records the calling thread, the message number and any string payload, and returns twice
    // wParam so senders can check the result.
    std::intptr_t HandleMessage(Message& m) override {
        threads.push_back(std::this_thread::get_id());
        msgs.push_back(m.msg);
        if (auto* text = std::any_cast<std::string>(&m.payload)) texts.push_back(*text);
        return static_cast<std::intptr_t>(m.wParam * 2);
    }
    std::vector<std::thread::id> threads;
    std::vector<std::uint32_t> msgs;
    std::vector<std::string> texts;
};

TEST(MessageLoop, SendFromAWorkerIsHandledOnTheHostThread) {
    ManualClock clock;
    MessageLoop loop(clock);
    RecordingWindow w;
    const WindowHandle h = loop.RegisterWindow(w, "frmVsmMain");
    std::intptr_t result = 0;
    // The worker's Send blocks until the host loop, pumped with short deadlines, has handled it;
    // wParam 21 is answered with 42.
    std::thread worker([&] { result = loop.Send(h, Message{0x405, 21, 0, {}}); });
    while (w.msgs.empty()) loop.WaitAndProcess(clock.Now() + Duration(1ms));
    worker.join();
    EXPECT_EQ(result, 42);
    ASSERT_EQ(w.threads.size(), 1u);
    // The handler ran on the test's own thread, the one that built the loop.
    EXPECT_EQ(w.threads[0], std::this_thread::get_id());
}

TEST(MessageLoop, SendOnTheHostThreadRunsAtOnce) {
    ManualClock clock;
    MessageLoop loop(clock);
    RecordingWindow w;
    const WindowHandle h = loop.RegisterWindow(w, "w");
    // On the host thread Send calls the handler directly, with no pumping.
    EXPECT_EQ(loop.Send(h, Message{1, 5, 0, {}}), 10);
    EXPECT_EQ(w.msgs.size(), 1u);
    // An unknown handle yields 0.
    EXPECT_EQ(loop.Send(h + 1000, Message{1, 5, 0, {}}), 0) << "no such window";
}

TEST(MessageLoop, PostedMessagesArriveInOrderWithTheirPayload) {
    ManualClock clock;
    MessageLoop loop(clock);
    RecordingWindow w;
    const WindowHandle h = loop.RegisterWindow(w, "w");
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            loop.Post(h, Message{0x401, i, 0, std::string("line ") + std::to_string(i)});
    });
    worker.join();
    // All three are handled in posting order, each with its text payload.
    EXPECT_EQ(loop.ProcessMessages(), 3);
    EXPECT_EQ(w.texts, (std::vector<std::string>{"line 0", "line 1", "line 2"}));
    // Post to a handle never registered fails.
    EXPECT_FALSE(loop.Post(4711, Message{}));
}

TEST(MessageLoop, AMessageNeverHandledStillFreesItsPayload) {
    ManualClock clock;
    auto payload = std::make_shared<int>(7);
    std::weak_ptr<int> watch = payload;
    {
        MessageLoop loop(clock);
        RecordingWindow w;
        const WindowHandle h = loop.RegisterWindow(w, "w");
        // The payloads live only in the queued messages, so dropping the messages frees them.
        loop.Post(h, Message{1, 0, 0, std::move(payload)});
        loop.Post(h, Message{1, 0, 0, std::make_shared<int>(8)});
        loop.UnregisterWindow(h);  // drops the queued messages
        EXPECT_TRUE(watch.expired());
    }
}

TEST(MessageLoop, FindWindowByName) {
    ManualClock clock;
    MessageLoop loop(clock);
    RecordingWindow a, b;
    const WindowHandle ha = loop.RegisterWindow(a, "TfrmVsmMain");
    const WindowHandle hb = loop.RegisterWindow(b, "TfrmMessageWindow");
    // Handles are nonzero and distinct; 0 means not found.
    EXPECT_NE(ha, 0);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(loop.FindWindow("TfrmMessageWindow"), hb);
    EXPECT_EQ(loop.FindWindow("nothing"), 0);
    loop.UnregisterWindow(hb);
    EXPECT_EQ(loop.FindWindow("TfrmMessageWindow"), 0);
}

TEST(Timer, FiresOnScheduleUnderTheManualClock) {
    ManualClock clock;
    MessageLoop loop(clock);
    std::vector<Duration> fired;
    // Interval 1000 ms, created disabled.
    Timer poll(
        loop,
        [&](Timer& t) {
            fired.push_back(clock.Now());
            EXPECT_EQ(t.Tag(), 1);
        },
        1000, false);
    poll.SetTag(1);
    clock.Advance(5000ms);
    loop.ProcessMessages();
    EXPECT_TRUE(fired.empty()) << "disabled";

    poll.SetEnabled(true);  // counts from now: due at 6 s
    clock.Advance(999ms);
    loop.ProcessMessages();
    EXPECT_TRUE(fired.empty());
    clock.Advance(1ms);
    loop.ProcessMessages();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], Duration(6000ms));

    clock.Advance(3500ms);  // missed ticks coalesce into one
    loop.ProcessMessages();
    EXPECT_EQ(fired.size(), 2u);
    // One more interval brings exactly one more tick.
    clock.Advance(1000ms);
    loop.ProcessMessages();
    EXPECT_EQ(fired.size(), 3u);
}

TEST(Timer, WaitAndProcessWakesForTheNextTimer) {
    ManualClock clock;
    clock.SetAutoAdvance(true);
    MessageLoop loop(clock);
    int ticks = 0;
    Timer t(
        loop, [&](Timer&) { ++ticks; }, 533, true);
    // Auto-advance jumps to the timer's first deadline at 533 ms, well before 10 s, and the call
    // returns after that tick.
    loop.WaitAndProcess(Duration(10s));
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(clock.Now(), Duration(533ms));
}

TEST(Timer, AnIntervalTooLongToCountNeverComesDue) {
    ManualClock clock;
    clock.SetAutoAdvance(true);
    MessageLoop loop(clock);
    int ticks = 0;
    // 1e13 ms is beyond the clock's range, so the timer never comes due and the wait runs to its
    // own 10 s deadline.
    Timer t(
        loop, [&](Timer&) { ++ticks; }, 1e13, true);
    loop.WaitAndProcess(Duration(10s));
    EXPECT_EQ(clock.Now(), Duration(10s));
    clock.Advance(std::chrono::hours(24 * 365));
    loop.ProcessMessages();
    EXPECT_EQ(ticks, 0);
}

// A handler slower than its interval leaves its timer due again at once; one
// firing per pass lets ProcessMessages return to its caller.
TEST(Timer, FiresOncePerPassWhenItsHandlerOutlastsTheInterval) {
    ManualClock clock;
    MessageLoop loop(clock);
    RecordingWindow w;
    const WindowHandle h = loop.RegisterWindow(w, "w");
    int ticks = 0;
    Timer slow(
        loop,
        [&](Timer&) {
            if (++ticks > 50) return;  // bounds the run when the pass never ends
            // Each tick moves time 150 ms, past the 100 ms interval, so the timer is due again
            // when the handler returns.
            clock.Advance(150ms);
            loop.Post(h, Message{3, 0, 0, {}});
        },
        100, true);
    clock.Advance(100ms);
    EXPECT_EQ(loop.ProcessMessages(), 2) << "the tick and the message it posted";
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(w.msgs.size(), 1u);
    // The second pass again runs one tick and its message instead of looping on the due timer.
    EXPECT_EQ(loop.ProcessMessages(), 2);
    EXPECT_EQ(ticks, 2);
}

// A module reset switches the host's timers from its own thread: enabling must
// wake a loop that had nothing to wait for, and stopping must hold.
TEST(Timer, IsSwitchedFromAnotherThreadWhileTheLoopRuns) {
    ManualClock clock;
    clock.SetAutoAdvance(true);
    // The probe counts waits, so the reset thread can tell when the loop idles.
    test::ProbeClock probe(clock);
    MessageLoop loop(probe);
    std::vector<Duration> fired;
    Event thirdTick(clock, Event::Reset::Manual);
    Timer poll(
        loop,
        [&](Timer& t) {
            fired.push_back(clock.Now());
            if (fired.size() == 3) thirdTick.Set();
            EXPECT_EQ(t.Tag(), 5);
        },
        100, false);
    // Its callback frees the reset thread and ends Run.
    test::Watchdog watchdog([&] {
        thirdTick.Set();
        loop.Quit();
    });
    std::thread reset([&] {
        while (probe.Waits() == 0) std::this_thread::yield();  // the loop idles
        poll.SetTag(5);
        // With auto-advance the ticks must then land at 250, 500 and 750 ms.
        poll.SetInterval(250);
        poll.SetEnabled(true);
        thirdTick.Wait();
        poll.SetEnabled(false);
        loop.Quit();
    });
    loop.Run();
    reset.join();
    const std::size_t firedAtStop = fired.size();
    ASSERT_GE(firedAtStop, 3u);
    // Every tick, including any after the third, sits on a multiple of 250 ms.
    for (std::size_t i = 0; i < fired.size(); ++i)
        EXPECT_EQ(fired[i], Duration(250ms) * static_cast<int>(i + 1));
    // Ten more seconds after SetEnabled(false) must bring no tick.
    clock.Advance(10s);
    loop.ProcessMessages();
    EXPECT_EQ(fired.size(), firedAtStop) << "fired after it was stopped";
}

TEST(Timer, AHandlerMayFreeATimerThatIsAlsoDue) {
    ManualClock clock;
    MessageLoop loop(clock);
    std::unique_ptr<Timer> victim;
    int killed = 0;
    // Both timers are due at 200 ms; the killer destroys the victim, and the pass must not call it
    // afterwards; killed == 1 shows the killer's missed ticks coalesce.
    Timer killer(
        loop, [&](Timer&) { victim.reset(), ++killed; }, 50, true);
    victim = std::make_unique<Timer>(
        loop, [](Timer&) { FAIL() << "freed timer fired"; }, 100, true);
    clock.Advance(200ms);
    loop.ProcessMessages();
    EXPECT_EQ(killed, 1);
}

TEST(MessageLoop, RunWithoutTimersSleepsUntilAMessageComes) {
    ManualClock clock;
    clock.SetAutoAdvance(true);
    test::ProbeClock probe(clock);
    // With no timer, Run waits without deadline until the worker posts.
    MessageLoop loop(probe);
    test::FunctionWindow w([&](Message&) {
        loop.Quit();
        return 0;
    });
    const WindowHandle h = loop.RegisterWindow(w, "w");
    std::thread worker([&] {
        while (probe.Waits() == 0) std::this_thread::yield();
        loop.Post(h, Message{});
    });
    loop.Run();
    worker.join();
    EXPECT_EQ(clock.Now(), Duration(0)) << "nothing to wait for is no time to jump to";
    // Run may wait once before the message and once more at most.
    EXPECT_LE(probe.Waits(), 2) << "the loop spun";
}

TEST(MessageLoop, QuitAnswersTheSendsStillQueuedAsNotDelivered) {
    ManualClock clock;
    MessageLoop loop(clock);
    RecordingWindow w;
    const WindowHandle h = loop.RegisterWindow(w, "w");
    std::vector<std::intptr_t> results(2, -1);
    std::vector<std::thread> senders;
    // Each sender blocks in Send until its message is handled or answered.
    for (std::size_t i = 0; i < results.size(); ++i)
        senders.emplace_back([&, i] { results[i] = loop.Send(h, Message{7, 1, 0, {}}); });
    while (loop.QueuedMessages() < results.size()) std::this_thread::yield();
    // Quit with both sends queued answers each with 0 and empties the queue.
    loop.Quit();
    for (auto& t : senders) t.join();
    EXPECT_EQ(results, (std::vector<std::intptr_t>{0, 0}));
    EXPECT_EQ(loop.QueuedMessages(), 0u);
    loop.ProcessMessages();
    EXPECT_TRUE(w.msgs.empty()) << "an answered Send is never handled later";
}

TEST(MessageLoop, QuitEndsRun) {
    ManualClock clock;
    MessageLoop loop(clock);
    RecordingWindow w;
    const WindowHandle h = loop.RegisterWindow(w, "w");
    std::thread worker([&] {
        // Send returns only after Run on the main thread has handled it, so Quit always follows
        // the handling.
        loop.Send(h, Message{9, 1, 0, {}});
        loop.Quit();
    });
    loop.Run();
    worker.join();
    EXPECT_EQ(w.msgs, std::vector<std::uint32_t>{9});
}

}  // namespace
}  // namespace vsm
