// The control center as the other threads reach it: a new sample center is
// shown before the sender goes on, the locate thresholds and the macro state
// arrive in order on the host thread.

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/StatusSink.h"
#include "ui/ControlCenterMessages.h"
#include "ui/WindowMessages.h"

namespace vsm::test {
namespace {

class ControlCenterMessagesTest : public ::testing::Test {
  protected:
    ManualClock clock;
    MessageLoop loop{clock};
    StatusSink status;
    StatusRecorder recorder{status};
    std::vector<double> centers;
    std::vector<std::array<double, 3>> thresholds;
    int changes = 0;
    ControlCenterMessages messages{
        ControlCenterMessagesInputs{.loop = loop,
                                    .status = status,
                                    .showCenter = [this](double c) { centers.push_back(c); },
                                    .showAutoCenter =
                                        [this](double t, double k, double h) {
                                            thresholds.push_back({t, k, h});
                                        },
                                    .changed = [this] { ++changes; }}};
};

TEST_F(ControlCenterMessagesTest, EachMessageReachesItsDisplayOnTheHostThread) {
    messages.UpdateCenter(12.3456789);  // on the host thread: shown at once
    ASSERT_EQ(centers.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(centers[0]), 12.3456789f);

    std::thread other([&] {
        messages.AutoCenterUpdate(10, 5, 200);
        messages.MacroState(3);
    });
    other.join();
    EXPECT_TRUE(thresholds.empty()) << "posted: nothing before the loop runs";
    loop.ProcessMessages();
    EXPECT_EQ(thresholds, (std::vector<std::array<double, 3>>{{10, 5, 200}}));
    ASSERT_EQ(recorder.Lines().size(), 1u);
    EXPECT_EQ(recorder.Lines()[0], (StatusRecorder::Line{0, "macro state 3"}));
    EXPECT_EQ(changes, 3);
}

TEST_F(ControlCenterMessagesTest, AMessageWithoutItsPayloadIsIgnored) {
    loop.Send(messages.Handle(),
              Message{WindowMessage::LocatePosition, 0, 0, std::string("not a float")});
    loop.Post(messages.Handle(), Message{WindowMessage::AutocenterUpdate, 0, 0, {}});
    loop.ProcessMessages();
    EXPECT_TRUE(centers.empty());
    EXPECT_TRUE(thresholds.empty());
    EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace vsm::test
