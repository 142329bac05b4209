/*
 * Drives the controller simulator with command text and checks its replies and internal state. A
 * fixture feeds it a fixed wall clock, a random value, and instrument and oven limits through the
 * environment callbacks. These callbacks read the fixture's fields on each call, so a test can
 * change them after construction. A table runs single commands from the start-up state, while
 * later tests follow state across commands: chamber codes, shutdown, sequence state, pressure,
 * limits, data items, and set-points that move at their rates against an advancing clock.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "controller/ControllerSimulator.h"
#include "core/NoValue.h"

namespace vsm {
namespace {

// Wall clock at 1998-01-06 06:00 local (days since 1899-12-30): t = 108000 s.
constexpr double kNowDays = 35801.25;

struct SimFixture {
    double random = 0.25;
    std::optional<double> ovenMax;
    TInstrumentLimits limits;
    // sim is declared last so that the fields its callbacks read are built before it.
    TControllerSimulator sim{
        TControllerSimulator::Environment{[] { return kNowDays; }, [this] { return random; },
                                          [this] { return limits; }, [this] { return ovenMax; }}};
};

struct Row {
    const char* name;
    const char* command;
    bool failure;
    const char* reply;
};

class SimulateCommandRows : public ::testing::TestWithParam<Row> {};

// Every row of the table, from the start-up state.
TEST_P(SimulateCommandRows, FromStartUp) {
    SimFixture f;
    // Starting with text shows that every command, failing ones too, replaces the reply.
    std::string reply = "left over";
    EXPECT_EQ(f.sim.SimulateCommand(GetParam().command, reply), GetParam().failure);
    EXPECT_EQ(reply, GetParam().reply);
}

// SimulateCommand returns true on failure. Command words are matched as written, so lower case
// fails, and a FORCE prefix is dropped before matching. The start-up status word 4369 is 4096 + 1
// + 16 * 1 + 256 * 1.
INSTANTIATE_TEST_SUITE_P(
    Table, SimulateCommandRows,
    ::testing::Values(
        Row{"FieldQuery", "FIELD?", false, "160000 20.0"},
        Row{"Field", "FIELD 1000 10 0 1", false, ";"}, Row{"Holdoff", "HOLDOFF 1 10080", false, ""},
        Row{"Shutdown", "SHUTDOWN", true, ""}, Row{"ChamberQuery", "CHAMBER?", false, "1"},
        Row{"Chamber", "CHAMBER 0", false, ""}, Row{"Clt", "CLT?", false, "1"},
        Row{"Line", "LINE?", false, "60"}, Row{"Table", "TABLE 24,0,0", false, ""},
        Row{"SeqStat", "SEQSTAT?", false, "0"}, Row{"Temp", "TEMP 300 10 0", false, ""},
        Row{"UserTempQuery", "USERTEMP?", false, "25,402,405;"},
        Row{"UserTemp", "USERTEMP 25 1", false, ""}, Row{"MapFun", "MAPFUN 1", false, ""},
        Row{"MapDat", "MAPDAT 1", false, ""},
        Row{"MagCnf", "MAGCNF?", false, "160000,2000,35,4,4,30,30;"},
        Row{"GetDat", "GETDAT? 7 1", false, "7,108000.00,4369,1.9,160000"},
        Row{"TimeStamp", "TIME_SMP?", false, "108000.000;"},
        Row{"PressureLow", "$GETONE? 52", false, "10.5"},
        Row{"TempLimits", "$LIMITS? TEMP 1", false, "1.7,400,0.001"},
        Row{"TempRateLimits", "$LIMITS? TEMP 2", false, "0.001,20"},
        Row{"FieldLimitsUnknown", "$LIMITS? FIELD 1", true, ""},
        Row{"LowerCase", "field?", true, ""}, Row{"TempQueryUnknown", "TEMP?", true, ""},
        Row{"ForceStripped", "FORCE CHAMBER?", false, "1"}, Row{"Empty", "", true, ""},
        Row{"ItemFiveAlone", "GETDAT? 32 1", false, "0,108000.00"},
        Row{"MaskNotInteger", "GETDAT? x", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

std::string Send(TControllerSimulator& sim, const std::string& command, bool* failed = nullptr) {
    std::string reply;
    const bool f = sim.SimulateCommand(command, reply);
    if (failed) *failed = f;
    return reply;
}

TEST(SimulateCommand, ForcedFieldSetsStatusSix) {
    SimFixture f;
    EXPECT_EQ(Send(f.sim, "FORCE FIELD 1000 10 0 1"), ";");
    // A forced field sets field status 6, which gives 4096 + 1 + 16 * 6 + 256 = 4449.
    EXPECT_EQ(Send(f.sim, "GETDAT? 1"), "1,108000.00,4449");
    EXPECT_EQ(f.sim.Snapshot().SimFieldStatus, 6);
}

TEST(SimulateCommand, TempSetsTracking) {
    SimFixture f;
    Send(f.sim, "TEMP 10 5 0");
    // A TEMP command sets temperature status 2, giving 4096 + 2 + 16 + 256 = 4370.
    EXPECT_EQ(Send(f.sim, "GETDAT? 1"), "1,108000.00," + std::to_string(4096 + 2 + 16 + 256));
}

TEST(SimulateCommand, ChamberCodesByTable) {
    // The chamber status for each command code 0 to 5; the status word carries it times 256.
    const std::array<int, 6> status = {3, 1, 2, 8, 9, 7};
    for (int code = 0; code < 6; ++code) {
        SimFixture f;
        bool failed = true;
        Send(f.sim, "CHAMBER " + std::to_string(code), &failed);
        EXPECT_FALSE(failed);
        EXPECT_EQ(Send(f.sim, "CHAMBER?"), std::to_string(code));
        EXPECT_EQ(f.sim.Snapshot().SimDataTable[0],
                  4096 + 1 + 16 + 256 * status[std::size_t(code)]);
    }
}

TEST(SimulateCommand, ChamberCodeOutsideTableRefused) {
    for (const char* cmd : {"CHAMBER 6", "CHAMBER -1", "CHAMBER 99", "CHAMBER x"}) {
        SimFixture f;
        // CHAMBER 3 comes first, so that a refused command can be seen to keep status 8.
        Send(f.sim, "CHAMBER 3");
        bool failed = false;
        EXPECT_EQ(Send(f.sim, cmd, &failed), "") << cmd;
        EXPECT_TRUE(failed) << cmd;
        EXPECT_EQ(Send(f.sim, "CHAMBER?"), "3") << cmd;
        EXPECT_EQ(Send(f.sim, "GETDAT? 1"),
                  "1,108000.00," + std::to_string(4096 + 1 + 16 + 256 * 8))
            << cmd;
    }
}

TEST(SimulateCommand, ShutdownKeepsCltMinusOneAndFails) {
    SimFixture f;
    bool failed = false;
    // SHUTDOWN fails and leaves the reply empty, yet stores its argument minus one, as CLT? shows:
    // 5 gives 4.
    EXPECT_EQ(Send(f.sim, "SHUTDOWN 5", &failed), "");
    EXPECT_TRUE(failed);
    EXPECT_EQ(Send(f.sim, "CLT?"), "4");
    Send(f.sim, "SHUTDOWN zz");  // not an integer: value kept
    EXPECT_EQ(Send(f.sim, "CLT?"), "4");
}

TEST(SimulateCommand, OvenTemperatureRequest) {
    SimFixture f;
    // Entry 1 is what a temperature-only request returns.
    f.sim.SetDataEntry(1, 812.5);
    EXPECT_EQ(Send(f.sim, "GETDAT? 2 1 2"), "2,108000.00,812.5");
}

TEST(SimulateCommand, SequenceStateFromSweeps) {
    SimFixture f;
    f.sim.SetSequenceState(1);
    EXPECT_EQ(Send(f.sim, "SEQSTAT?"), "1");
}

TEST(SimulateCommand, PressureIsRandomOfTwo) {
    SimFixture f;
    f.random = 0.5;
    // The reading is one of two values: random 0.5 and above gives 11.5, below 0.5 gives 10.5.
    EXPECT_EQ(Send(f.sim, "$GETONE? 52"), "11.5");
    f.random = 0.4999;
    EXPECT_EQ(Send(f.sim, "$GETONE? 52"), "10.5");
}

TEST(SimulateCommand, OvenLimits) {
    SimFixture f;
    f.ovenMax = 1100;
    // An oven maximum replaces the upper temperature limit and also changes the second limit pair.
    EXPECT_EQ(Send(f.sim, "$LIMITS? TEMP 1"), "1.7,1100,0.001");
    EXPECT_EQ(Send(f.sim, "$LIMITS? TEMP 2"), "0.01,1000");
}

TEST(SimulateCommand, AllItemsSkipMissingEntries) {
    SimFixture f;
    f.sim.SetDataEntry(31, 7.25);
    // Mask -1 asks for every item, but the reply's mask carries only the entries that hold a
    // value, here bits 0 to 3 and 31, and lists their values in that order.
    EXPECT_EQ(Send(f.sim, "GETDAT? -1"),
              std::to_string(0x8000000Fu) + ",108000.00,4369,1.9,160000,10,7.25");
}

TEST(LocalDateTimeDays, CountsFrom1899) {
    std::tm local{};
    local.tm_year = 98;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 12;
    // tm_year counts from 1900 and tm_mon from 0, and tm_isdst -1 lets mktime decide daylight
    // saving. Noon here is three quarters of a day before the moment of kNowDays, hence 35800.5.
    local.tm_isdst = -1;
    const WallTime t = std::chrono::system_clock::from_time_t(std::mktime(&local));
    EXPECT_NEAR(LocalDateTimeDays(t), 35800.5, 1e-9);
}

// A set-point settles in its end state once the move at its rate would have
// arrived, so that a sweep on the simulator reaches its targets; the values
// are the host's.
TEST(SimulateCommand, SetPointsMoveAtTheirRateAndSettle) {
    // days is captured by reference, so after() moves the simulator's clock between commands.
    double days = kNowDays;
    TControllerSimulator sim{TControllerSimulator::Environment{
        [&days] { return days; }, [] { return 0.5; }, [] { return TInstrumentLimits{}; },
        [] { return std::optional<double>(); }}};
    const auto after = [&](double seconds) { days += seconds / 86400; };
    // Status word, temperature and field after a data request.
    const auto read = [&] {
        Send(sim, "GETDAT? 7");
        const auto t = sim.Snapshot().SimDataTable;
        return std::array<double, 3>{t[0], t[1], t[2]};
    };
    const auto expect = [](std::array<double, 3> got, int temperatureStatus, int fieldStatus,
                           double temperature, double field) {
        EXPECT_EQ(got[0], 4096 + temperatureStatus + 16 * fieldStatus + 256);
        EXPECT_EQ(got[1], temperature);
        EXPECT_EQ(got[2], field);
    };
    // 1000 Oe at 100 per second takes 10 s; 3 K at 0.1 K/s takes 30 s.
    Send(sim, "FIELD 159000 100 0 1");  // from the start-up 160000 Oe
    Send(sim, "TEMP 4.9 6 0");          // from 1.9 K at 0.1 K/s
    // At 5 s both are ramping (temperature 2, field 6); at 15 s the field has ended in driven
    // status 4; at 35 s the temperature is stable at 1. The reported values stay at their start-up
    // readings throughout.
    after(5);
    expect(read(), 2, 6, 1.9, 160000);
    after(10);
    expect(read(), 2, 4, 1.9, 160000);
    after(20);
    expect(read(), 1, 4, 1.9, 160000);
    // Persistent, timed from the previous target; a field command without a
    // rate only changes the status.
    Send(sim, "FIELD 158000 100 0 0");
    // This 1000 Oe move also takes 10 s, counted from the previous target: at 9 s it is still
    // ramping, and at 11 s it is persistent, status 1.
    after(9);
    Send(sim, "GETDAT? 1");
    EXPECT_EQ(sim.Snapshot().SimFieldStatus, 6);
    after(2);
    Send(sim, "GETDAT? 1");
    EXPECT_EQ(sim.Snapshot().SimFieldStatus, 1);
    // No rate is given, so the status turns to 6 and stays there however long the clock runs.
    Send(sim, "FIELD 0");
    after(1000);
    Send(sim, "GETDAT? 1");
    EXPECT_EQ(sim.Snapshot().SimFieldStatus, 6);
}

}  // namespace
}  // namespace vsm
