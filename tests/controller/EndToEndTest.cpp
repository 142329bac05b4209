/*
 * Runs the controller link against a simulated cryostat through the host automation object, with a
 * manual clock so each loop step is one second. The parameterised test sends a field and a
 * temperature command on every platform and polls data and status until both are stable. It then
 * checks that a ramp status was seen and that the target values arrived. A second test checks that
 * platform 1 reads the field through the host's GetField call when the run state says the host has
 * it.
 */
#include <gtest/gtest.h>

#include "config/SystemSettings.h"
#include "controller/ControllerLink.h"
#include "core/RunState.h"
#include "host/automation/HostAutomationObject.h"
#include "host/cryostat/CryostatRig.h"
#include "hostlink/HostObject.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

// The option's channel against the host's cryostat, on each platform: set a
// field and a temperature, then read the data items until both are stable.
class EndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(EndToEnd, SetFieldAndTemperatureAndReadBackUntilStable) {
    const auto platform = static_cast<Platform>(GetParam());
    ManualClock clock;
    StatusSink status;
    StatusRecorder recorder(status);
    HeadlessMessageBoxes boxes;
    RunState ctx;
    ctx.platformKind = platform;
    ctx.SimulationFlags = 0;
    auto automation = std::make_shared<HostAutomationObject>();
    CryostatRig rig(clock, platform);
    HostServices services;
    rig.Connect(*automation, services);
    HostObject host(ctx, boxes);
    host.Attach(automation);
    TSystemData data;
    ControllerLinkInputs inputs;
    inputs.clock = &clock;
    inputs.loadLibrary = services.loadLibrary;
    inputs.systemData = &data;
    TControllerLink link(ctx, host, status, inputs);
    // Only platform 1 loads the library, so this check holds both ways.
    ASSERT_EQ(link.LibraryLoaded(), platform == Platform::Cryx);

    // Driven end on the platform's codes; the option sends the same text everywhere.
    const int drivenStatus = 4;
    std::string reply;
    ASSERT_EQ(link.SendCommand("FIELD 5000 100 0 1", reply), 0) << reply;
    ASSERT_EQ(link.SendCommand("TEMP 250 20 0", reply), 0) << reply;

    TFields fields{};
    int temperatureStatus = 0, fieldStatus = 0, chamber = 0, fourth = 0;
    int reads = 0;
    bool sawRamp = false;
    // At most 600 one-second steps. A step counts as a ramp when the field status is 6 or the
    // temperature status is 2, and the loop stops once the temperature status is 1 and the field
    // status equals drivenStatus.
    for (; reads < 600; ++reads) {
        ASSERT_EQ(link.ReadSystemData(7, true, fields, 30), 0);
        ASSERT_EQ(link.ReadSystemStatus(temperatureStatus, fieldStatus, chamber, fourth), 0);
        if (fieldStatus == 6 || temperatureStatus == 2) sawRamp = true;
        if (temperatureStatus == 1 && fieldStatus == drivenStatus) break;
        clock.Advance(std::chrono::seconds(1));
    }
    EXPECT_TRUE(sawRamp);
    EXPECT_EQ(temperatureStatus, 1);
    EXPECT_EQ(fieldStatus, drivenStatus);
    EXPECT_EQ(chamber, 1);
    EXPECT_DOUBLE_EQ(fields[2], 250);
    EXPECT_DOUBLE_EQ(fields[3], 5000);
    // The first data entry follows the manual clock, so it lies within one second of the number of
    // steps taken.
    EXPECT_NEAR(fields[0], reads, 1.0);
    // 50 s of field ramp, 150 s of temperature ramp and 30 s of settling.
    EXPECT_GE(reads, 180);
    EXPECT_LE(reads, 182);
    EXPECT_DOUBLE_EQ(rig.Model().Field().value, 5000);
}

INSTANTIATE_TEST_SUITE_P(Platforms, EndToEnd, ::testing::Values(1, 2, 3));

TEST(EndToEnd, Platform1FieldFromTheHostWhenItHasGetField) {
    ManualClock clock;
    StatusSink status;
    HeadlessMessageBoxes boxes;
    RunState ctx;
    ctx.platformKind = Platform::Cryx;
    ctx.HostHasGetField = true;
    auto automation = std::make_shared<HostAutomationObject>();
    CryostatRig rig(clock, Platform::Cryx);
    HostServices services;
    rig.Connect(*automation, services);
    HostObject host(ctx, boxes);
    host.Attach(automation);
    ControllerLinkInputs inputs;
    inputs.clock = &clock;
    inputs.loadLibrary = services.loadLibrary;
    TControllerLink link(ctx, host, status, inputs);
    std::string reply;
    // Unlike the driven command above, this one ends in 0; the status nibble checked below reads 1
    // for it.
    ASSERT_EQ(link.SendCommand("FIELD -3000 100 0 0", reply), 0);
    clock.Advance(std::chrono::seconds(45));
    TFields fields{};
    // Mask 5 asks for the status word and the field; bits 4 to 7 of the status word hold the field
    // status.
    ASSERT_EQ(link.ReadSystemData(5, true, fields, 30), 0);
    EXPECT_DOUBLE_EQ(fields[3], -3000);
    EXPECT_EQ((static_cast<int>(fields[1]) >> 4) & 0xF, 1);  // persistent, switch cooled
    // The last call the rig's automation object received names GetField, so the field value came
    // from the host.
    EXPECT_NE(automation->Calls().back().find("GetField"), std::string::npos);
}

}  // namespace
}  // namespace vsm
