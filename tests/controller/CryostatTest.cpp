/*
 * Checks the simulated cryostat and the faces built on it, each under a ManualClock so time
 * advances only when a test moves it. Cryostat is tested for field and temperature ramps, approach
 * and end modes, chamber changes, pressure and limits. HostAutomationObject is tested for its
 * named calls with by-reference Variant arguments, CryostatController for its text replies, and
 * HostCommLibrary for its C GpibSend entry point.
 */
#include <gtest/gtest.h>

#include "host/automation/HostAutomationObject.h"
#include "host/cryostat/Cryostat.h"
#include "host/cryostat/CryostatController.h"
#include "host/cryostat/HostCommLibrary.h"
#include "option/api/CryxCommApi.h"

namespace vsm {
namespace {

using std::chrono::seconds;

// 1000 at rate 10 is a 100 s ramp. At 50 s the field is 500 with status 6, and at 100 s it is 1000
// with status 4.
TEST(Cryostat, LinearRampDrivenEnd) {
    ManualClock clock;
    Cryostat c(clock, Platform::Cryx);
    ASSERT_EQ(c.SetField(1000, 10, Cryostat::Linear, Cryostat::Driven), 0);
    clock.Advance(seconds(50));
    EXPECT_DOUBLE_EQ(c.Field().value, 500);
    EXPECT_EQ(c.Field().status, 6);
    clock.Advance(seconds(50));
    EXPECT_EQ(c.Field().status, 4);
    EXPECT_DOUBLE_EQ(c.Field().value, 1000);
}

// -200 at rate 100 takes 2 s. At 3 s the switch is cooling (status 3), and after SwitchCooling the
// status is 1 with the field held.
TEST(Cryostat, PersistentEndCoolsTheSwitch) {
    ManualClock clock;
    Cryostat c(clock, Platform::Glacient);
    ASSERT_EQ(c.SetField(-200, 100, Cryostat::Linear, Cryostat::Persistent), 0);
    clock.Advance(seconds(3));
    EXPECT_EQ(c.Field().status, 3);
    clock.Advance(Cryostat::SwitchCooling);
    EXPECT_EQ(c.Field().status, 1);
    EXPECT_DOUBLE_EQ(c.Field().value, -200);
}

// 1000 at rate 100 ramps for 10 s, so at 9 s it is still ramping.
TEST(Cryostat, ApproachModesSettleAfterTheRamp) {
    for (int approach : {Cryostat::NoOvershoot, Cryostat::Oscillate}) {
        ManualClock clock;
        Cryostat c(clock, Platform::Cryx);
        ASSERT_EQ(c.SetField(1000, 100, approach, Cryostat::Driven), 0);
        clock.Advance(seconds(9));
        EXPECT_EQ(c.Field().status, 6) << approach;
        double peak = 0;
        int settling = 0;
        // Up to 20 s in 100 ms steps until status 4, counting steps spent in status 5.
        for (int i = 0; i < 200 && c.Field().status != 4; ++i) {
            clock.Advance(std::chrono::milliseconds(100));
            peak = std::max(peak, c.Field().value);
            settling += c.Field().status == 5;
        }
        EXPECT_GT(settling, 0) << approach;
        EXPECT_EQ(c.Field().status, 4) << approach;
        EXPECT_DOUBLE_EQ(c.Field().value, 1000);
        if (approach == Cryostat::Oscillate) {
            EXPECT_DOUBLE_EQ(peak, 1100);
        } else {
            EXPECT_LE(peak, 1000);
        }
    }
}

// The limits are those of a Benchex cryostat. Refused: a field above maxField 30000, a zero rate,
// approach 3, temperature 1000, a zero temperature rate, and chambers 6 and -1.
TEST(Cryostat, RefusesOutsideLimits) {
    ManualClock clock;
    Cryostat benchex(clock, Platform::Benchex);
    EXPECT_EQ(benchex.SetField(40000, 10, 0, 1), 1);
    EXPECT_EQ(benchex.SetField(1000, 0, 0, 1), 1);
    EXPECT_EQ(benchex.SetField(1000, 10, 3, 1), 1);
    EXPECT_EQ(benchex.SetTemperature(1000, 10, 0), 1);
    EXPECT_EQ(benchex.SetTemperature(100, 0, 0), 1);
    EXPECT_EQ(benchex.SetChamber(6), 1);
    EXPECT_EQ(benchex.SetChamber(-1), 1);
    EXPECT_DOUBLE_EQ(benchex.GetLimits().maxField, 30000);
}

// Starting from 300 K, a rate of 10 K/min reaches 290 after 60 s and 280 after 120 s. It then
// settles (status 5) for FastSettleTime before status 1.
TEST(Cryostat, TemperatureRampsInKelvinPerMinute) {
    ManualClock clock;
    Cryostat c(clock, Platform::Benchex);
    ASSERT_EQ(c.SetTemperature(280, 10, Cryostat::FastSettle), 0);
    clock.Advance(seconds(60));
    EXPECT_NEAR(c.Temperature().value, 290, 1e-9);
    EXPECT_EQ(c.Temperature().status, 2);
    clock.Advance(seconds(60));
    EXPECT_EQ(c.Temperature().status, 5);
    clock.Advance(Cryostat::FastSettleTime);
    EXPECT_EQ(c.Temperature().status, 1);
    c.Standby();
    EXPECT_EQ(c.Temperature().status, 10);
}

// A chamber change shows status 5 until ChamberChangeTime has passed. After 200 s more the
// pressure is near 760.
TEST(Cryostat, ChamberAndPressure) {
    ManualClock clock;
    Cryostat c(clock, Platform::Cryx);
    ASSERT_EQ(c.SetChamber(2), 0);
    EXPECT_EQ(c.ChamberStatus(), 5);
    clock.Advance(Cryostat::ChamberChangeTime);
    EXPECT_EQ(c.ChamberStatus(), 2);
    clock.Advance(seconds(200));
    EXPECT_NEAR(c.Pressure(), 760, 1e-3);
    ASSERT_EQ(c.SetChamber(3), 0);
    EXPECT_EQ(c.ChamberStatus(), 8);
}

// Out values of the automation face are written back into the arguments.
TEST(CryostatAutomation, ArgumentsByReference) {
    // Invoke fails with E_UnknownName until a cryostat is attached.
    ManualClock clock;
    auto cryostat = std::make_shared<Cryostat>(clock, Platform::Benchex);
    HostAutomationObject host;
    Variant result;
    std::string error;
    std::vector<Variant> args{0.0, std::int32_t{0}};
    EXPECT_EQ(host.Invoke("GetField", args, result, error), E_UnknownName);  // no cryostat yet
    host.AttachCryostat(cryostat, Platform::Benchex);
    EXPECT_EQ(host.Invoke("GetTemperature", args, result, error), S_Ok);
    // The out values, 300 K and status 1, are written into args.
    EXPECT_EQ(std::get<double>(args[0]), 300);
    EXPECT_EQ(std::get<std::int32_t>(args[1]), 1);
    EXPECT_EQ(host.Invoke("GetChamberTemp", args, result, error), S_Ok);
    // Names with a BaseSys_ prefix are unknown on Benchex.
    EXPECT_EQ(host.Invoke("BaseSys_GetTemperature", args, result, error), E_UnknownName);
    std::vector<Variant> limits(3, 0.0);
    EXPECT_EQ(host.Invoke("GetMagnetLimits", limits, result, error), S_Ok);
    EXPECT_EQ(limits, (std::vector<Variant>{30000.0, 1.0, 1000.0}));
    std::vector<Variant> set{50000.0, 10.0, std::int32_t{0}, std::int32_t{1}};
    EXPECT_EQ(host.Invoke("SetField", set, result, error), S_Ok);
    // Invoke itself succeeds; the refusal comes back as 1 in result.
    EXPECT_EQ(std::get<std::int32_t>(result), 1);  // refused: beyond the magnet
    std::vector<Variant> bad{std::string("x")};
    EXPECT_EQ(host.Invoke("SetChamber", bad, result, error), E_InvalidArg);
}

// One command line, the error code it should give, and its exact reply.
struct ControllerCase {
    const char* command;
    std::int32_t errorCode;
    const char* reply;
};

// Cases run in order against one controller and share state: later queries see earlier settings.
TEST(CryostatController, RepliesInTheControllerFormats) {
    ManualClock clock;
    auto cryostat = std::make_shared<Cryostat>(clock, Platform::Cryx);
    CryostatController ctl(cryostat);
    // 1.5 s on the clock becomes the "1.500" in GETDAT? and TIME_SMP? replies.
    clock.Advance(std::chrono::milliseconds(1500));
    const std::vector<ControllerCase> cases = {
        {"FIELD 1000 10 0 1", 0, ""},
        {"FIELD?", 0, "0,10,0,1;"},
        {"FORCE TEMP 250 10 1", 0, ""},
        {"TEMP?", 0, "250,10,1;"},
        {"CHAMBER 3", 0, ""},
        {"CHAMBER?", 0, "3;"},
        {"GETDAT? 524295 1", 0, "524295,1.500,6242,300,0,5;"},
        {"SEQSTAT?", 0, "0;"},
        {"HOLDOFF 1 10080", 0, ""},
        {"$LIMITS? FIELD 1", 0, "-160000,160000,0.01;"},
        {"$LIMITS? FIELD 2", 0, "1,1000;"},
        {"$LIMITS? TEMP 1", 0, "1.8,400,0.001;"},
        {"$LIMITS? TEMP 2", 0, "0.01,20;"},
        {"$LIMITS? PRESSURE 1", CryostatController::BadParameter, ""},
        {"MAGCNF?", 0, "160000,2000,35,4,4,30,30;"},
        {"LINE?", 0, "60;"},
        {"CLT?", 0, "1;"},
        {"TIME_SMP?", 0, "1.500;"},
        {"$GETONE? 52", 0, "5;"},
        {"$GETONE? 53", CryostatController::BadParameter, ""},
        {"USERTEMP?", 0, "25,402,405;"},
        {"USERTEMP 25 1.5 300", 0, ""},
        {"USERTEMP?", 0, "25,1.5,300;"},
        {"SHUTDOWN 5", 0, ""},
        {"CLT?", 0, "4;"},
        {"FIELD 1000", CryostatController::BadParameter, ""},
        {"FIELD 999999 10 0 1", CryostatController::Refused, ""},
        {"CHAMBER 9", CryostatController::Refused, ""},
        {"TABLE 24,0,0,#0 0,0,1000,1000,2000,2000;", 0, ""},
        {"WHAT?", CryostatController::UnknownCommand, ""},
    };
    for (const auto& c : cases) {
        const auto a = ctl.Execute(c.command);
        EXPECT_EQ(a.errorCode, c.errorCode) << c.command;
        EXPECT_EQ(a.reply, c.reply) << c.command;
        if (c.errorCode != 0) {
            // Every failing command also fills errorText.
            EXPECT_FALSE(a.errorText.empty()) << c.command;
        }
    }
    // SHUTDOWN also puts the temperature into status 10.
    EXPECT_EQ(cryostat->Temperature().status, 10);  // after SHUTDOWN
}

// GpibSend is a free C function; it works only while a HostCommLibrary instance exists.
TEST(HostCommLibrary, CFunctionsAndBuffers) {
    ManualClock clock;
    auto cryostat = std::make_shared<Cryostat>(clock, Platform::Cryx);
    char reply[8] = {};
    char errorText[16] = {};
    std::int32_t length = -1, code = -1;
    // Nothing open: a failure, not silence.
    EXPECT_NE(GpibSend(0, "LINE?", 5, reply, 8, &length, &code, errorText, 16, 0, 10000), 0);
    {
        // A second instance throws while one is alive, so there is only ever one backing cryostat.
        HostCommLibrary lib(cryostat);
        EXPECT_THROW(HostCommLibrary second(cryostat), std::logic_error);
        auto send = reinterpret_cast<GpibSendFn>(lib.Symbol("GpibSend"));
        ASSERT_NE(send, nullptr);
        EXPECT_EQ(lib.Symbol("Other"), nullptr);
        EXPECT_EQ(send(0, "LINE?", 5, reply, 8, &length, &code, errorText, 16, 0, 10000), 0);
        EXPECT_EQ(std::string(reply), "60;");
        // "60;" is three characters plus the zero, giving 4.
        EXPECT_EQ(length, 4);
        // The length counts the terminating zero; the zero ends the command.
        EXPECT_EQ(send(0, "TIME_SMP?", 10, reply, 8, &length, &code, errorText, 16, 0, 10000), 0);
        EXPECT_EQ(std::string(reply), "0.000;");
        // A reply longer than the buffer is cut, zero-terminated.
        EXPECT_EQ(send(0, "MAGCNF?", 7, reply, 8, &length, &code, errorText, 16, 0, 10000), 0);
        // Seven characters fit before the zero in an 8-byte buffer, so the length is 8.
        EXPECT_EQ(std::string(reply), "160000,");
        EXPECT_EQ(length, 8);
        EXPECT_NE(send(0, "BOGUS", 5, reply, 8, &length, &code, errorText, 16, 0, 10000), 0);
        EXPECT_EQ(code, CryostatController::UnknownCommand);
        // On failure the length is 0 and code carries the controller's error.
        EXPECT_EQ(length, 0);
        EXPECT_EQ(std::string(errorText), "Unknown command");  // cut to the buffer
    }
    // Once lib is destroyed, the free function fails again.
    EXPECT_NE(GpibSend(0, "LINE?", 5, reply, 8, &length, &code, errorText, 16, 0, 10000), 0);
}

}  // namespace
}  // namespace vsm
