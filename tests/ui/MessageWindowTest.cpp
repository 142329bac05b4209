// The message window's answers to the sample queue, and the queue's state as
// the option asks it.

#include <gtest/gtest.h>

#include <map>

#include "platform/Clock.h"
#include "ui/MessageWindow.h"
#include "ui/WindowMessages.h"

namespace vsm::test {
namespace {

// The window reads these fields through the lambdas each time a message asks, so a test can change
// them between sends. Stop requests only bump `stops`, and each menu switch is recorded in `menus`
// under the item's text.
class MessageWindowTest : public ::testing::Test {
  protected:
    ManualClock clock;
    MessageLoop loop{clock};
    bool initializing = false, wizard = false, measuring = false;
    int stops = 0;
    std::map<std::string, bool> menus;
    MessageWindow window{
        loop, MessageWindowInputs{.controlCenterInitializing = [this] { return initializing; },
                                  .wizardVisible = [this] { return wizard; },
                                  .measuring = [this] { return measuring; },
                                  .stopMeasure = [this] { ++stops; },
                                  .enableMenuItem = [this](const std::string& item,
                                                           bool on) { menus[item] = on; }}};
};

TEST_F(MessageWindowTest, QueryStateTakesTheLaterConditionFirst) {
    struct Case {
        bool initializing, wizard, measuring;
        int answer;
    };
    // Answers: 1 with no flag set, 2 with only initializing, 3 with initializing and wizard, and 4
    // whenever measuring is set, even with both others. So measuring outranks the wizard, which
    // outranks initializing.
    for (const Case c :
         {Case{false, false, false, 1}, Case{true, false, false, 2}, Case{true, true, false, 3},
          Case{false, true, true, 4}, Case{true, true, true, 4}}) {
        initializing = c.initializing;
        wizard = c.wizard;
        measuring = c.measuring;
        // Looking the window up by caption, not through `window.Handle()`, also checks that it
        // registered under `kMessageWindowCaption`.
        const WindowHandle h = loop.FindWindow(kMessageWindowCaption);
        ASSERT_NE(h, 0);
        EXPECT_EQ(loop.Send(h, Message{WindowMessage::QueryState, 0, 0, {}}), c.answer);
    }
}

TEST_F(MessageWindowTest, StopRequestStopsOnlyARunningMeasurement) {
    // With nothing measuring, the reply is 1 and `stopMeasure` is not called; with a measurement
    // running, the reply is 2 and it is called once.
    EXPECT_EQ(loop.Send(window.Handle(), Message{WindowMessage::StopRequest, 0, 0, {}}), 1);
    EXPECT_EQ(stops, 0);
    measuring = true;
    EXPECT_EQ(loop.Send(window.Handle(), Message{WindowMessage::StopRequest, 0, 0, {}}), 2);
    EXPECT_EQ(stops, 1);
}

TEST_F(MessageWindowTest, QueueStateSwitchesTheMenus) {
    struct Case {
        int state;
        QueueMenuStates menus;
    };
    // State 7 enables all three items, 6 disables only Install/Remove, and 5 and 0 disable all
    // three.
    for (const Case c : {Case{7, {true, true, true}}, Case{6, {false, true, true}},
                         Case{5, {false, false, false}}, Case{0, {false, false, false}}}) {
        loop.Send(window.Handle(), Message{WindowMessage::QueueState, c.state, 0, {}});
        // `operator[]` reads a never-set item as false, so an expected false also passes if the
        // window never touched that item.
        EXPECT_EQ(menus["&Sample,VSM &Install/Remove..."], c.menus.installRemove) << c.state;
        EXPECT_EQ(menus["&Sample,VSM &Manual Locate..."], c.menus.manualLocate) << c.state;
        EXPECT_EQ(menus["&Measure,VSM &Measure..."], c.menus.measure) << c.state;
    }
}

// A stand-in for the sample queue's own message window.
class QueueWindow final : public MessageTarget {
  public:
    explicit QueueWindow(std::intptr_t answer) : answer_(answer) {}
    std::intptr_t HandleMessage(Message& m) override {
        // Only QueryState gets the configured answer; every other message gets 0.
        return m.msg == WindowMessage::QueryState ? answer_ : 0;
    }

  private:
    std::intptr_t answer_;
};

TEST_F(MessageWindowTest, SampleQueueStateOnlyAsksOnBenchex) {
    // On Benchex with no queue window registered, the state falls back to 7.
    EXPECT_EQ(SampleQueueState(Platform::Benchex, loop), 7);  // no queue window
    QueueWindow queue(5);
    const WindowHandle h = loop.RegisterWindow(queue, kSampleQueueWindowCaption);
    // The queue's reply of 5 comes back as 4, so `SampleQueueState` does not pass the reply
    // straight through. Cryx and Glacient give 7 without asking.
    EXPECT_EQ(SampleQueueState(Platform::Benchex, loop), 4);
    EXPECT_EQ(SampleQueueState(Platform::Cryx, loop), 7);
    EXPECT_EQ(SampleQueueState(Platform::Glacient, loop), 7);
    // Unregistering first leaves the silent window as the only one under that caption.
    loop.UnregisterWindow(h);
    QueueWindow silent(0);
    loop.RegisterWindow(silent, kSampleQueueWindowCaption);
    // A queue window that answers 0 gives the same 7 as no window at all.
    EXPECT_EQ(SampleQueueState(Platform::Benchex, loop), 7);
}

}  // namespace
}  // namespace vsm::test
