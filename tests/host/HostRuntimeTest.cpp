#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/HostRuntime.h"
#include "platform/VirtualClock.h"

namespace vsm::test {
namespace {

TEST(HostOptions, TheVirtualClockTakesOnlyTheVirtualBusAndNoSpeed) {
    struct Case {
        const char* clock;
        double speed;
        const char* can;
        bool accepted;
    };
    const Case cases[] = {
        {"real", 1, "socketcan:can0", true}, {"real", 50, "virtual", true},
        {"virtual", 1, "virtual", true},     {"virtual", 1, "socketcan:can0", false},
        {"virtual", 50, "virtual", false},   {"sundial", 1, "virtual", false},
    };
    for (const Case& c : cases) {
        HostOptions o;
        o.clock = c.clock;
        o.speed = c.speed;
        o.can = c.can;
        SCOPED_TRACE(std::string(c.clock) + " " + c.can);
        if (c.accepted)
            EXPECT_NO_THROW(CheckHostOptions(o));
        else
            EXPECT_THROW(CheckHostOptions(o), std::invalid_argument);
    }
}

TEST(HostRuntime, AVirtualClockDeadlockIsAnErrorLineAndEndsTheWait) {
    HostOptions o;
    o.clock = "virtual";
    o.can = "virtual";
    HostRuntime runtime(o);
    StatusRecorder recorder(runtime.Status());
    // The host thread alone, waiting for messages nobody will send.
    EXPECT_THROW(runtime.Loop().Run(), ClockDeadlock);
    const auto lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, StatusLevel::Error);
    EXPECT_NE(lines[0].text.find("deadlock"), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find("host"), std::string::npos) << lines[0].text;
}

}  // namespace
}  // namespace vsm::test
