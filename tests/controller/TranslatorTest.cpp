/*
 * Checks how commands written for the controller become calls on the host's automation object and
 * controller-style replies. The fixture uses the scripted FakeHost, a fixed time stamp, a base
 * module that logs object reads and writes, and a coil item whose data item can be chosen. A rule
 * table pairs one command on one platform with the reply and the exact list of host calls it must
 * produce. Further tests cover commands that must throw before any host call, a failing host call,
 * the data-request status word, platform 2's coil value, and the base-module switching done by
 * USERTEMP.
 */
#include <gtest/gtest.h>

#include <map>

#include "FakeHost.h"
#include "controller/CommandTranslator.h"
#include "controller/ReplyParsing.h"
#include "core/NoValue.h"
#include "core/RunState.h"
#include "hostlink/HostObject.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

using test::FakeHost;

struct FixedTime final : IControllerTimeStamp {
    double t = 12345.678;
    double VX_TimeStamp() override { return t; }
};

struct FakeBaseModule final : IBaseModuleObjects {
    std::map<int, double> objects{{19, 291.5}, {41, 3}};
    std::vector<std::string> log;
    int ReadObject(int object, double& value) override {
        log.push_back("read " + std::to_string(object));
        // An object never written reads as 0, because the map's operator[] inserts it.
        value = objects[object];
        return 0;
    }
    int WriteObject(int object, double value) override {
        log.push_back("write " + std::to_string(object) + "=" + std::to_string(int(value)));
        objects[object] = value;
        return 0;
    }
    int LoadTemperatureControlSets() override {
        log.push_back("load sets");
        return 0;
    }
};

struct FakeCoil final : ICoilThermometerItem {
    int item = -1;
    int DataItem() const override { return item; }
    double LatestTemperature() const override { return 77; }
};

struct TranslatorFixture {
    // Attaching the shared fake lets a test script the answers and read the call log on the same
    // object the translator reaches.
    explicit TranslatorFixture(int platform) {
        ctx.platformKind = static_cast<Platform>(platform);
        host.Attach(fake);
    }
    std::string Translate(const std::string& cmd, std::string reply = "unchanged") {
        // Every command passed here must return 0, and the reply keeps "unchanged" when no rule
        // writes one.
        EXPECT_EQ(translator.TranslateCommand(cmd, reply), 0) << cmd;
        return reply;
    }
    RunState ctx;
    HeadlessMessageBoxes boxes;
    StatusSink status;
    std::shared_ptr<FakeHost> fake = std::make_shared<FakeHost>();
    HostObject host{ctx, boxes};
    FixedTime time;
    FakeBaseModule base;
    FakeCoil coil;
    // translator stays last because it takes references to the members above it.
    TCommandTranslator translator{ctx, host, status, time, &base, &coil};
};

struct Rule {
    const char* name;
    int platform;
    const char* command;
    const char* reply;  // "unchanged" when no rule writes one
    std::vector<std::string> calls;
};

class TranslateCommandRules : public ::testing::TestWithParam<Rule> {};

TEST_P(TranslateCommandRules, RepliesAndHostCalls) {
    const Rule& r = GetParam();
    TranslatorFixture f(r.platform);
    // Field 5000, temperature 300 and macro state 1 are what the expected replies echo.
    f.fake->field = 5000;
    f.fake->temperature = 300;
    f.fake->macroState = 1;
    EXPECT_EQ(f.Translate(r.command), r.reply);
    EXPECT_EQ(f.fake->TakeCalls(), r.calls);
}

// The three reads every data request makes, each logged with its output slots still 0.
const std::vector<std::string> kDataCalls = {"GetField(0, 0)", "GetTemperature(0, 0)",
                                             "GetChamber(0)"};

// FIELD 1 replies minus the first magnet limit, then that limit twice; FIELD 2 replies the other
// two. TEMP 1 gives the first two temperature limits and the upper one again, TEMP 2 gives the
// third and fourth with that upper limit, and when both are asked, 2 wins. A two-number FIELD gets
// the last values 1, 0 on platform 3 but 0, 1 on platform 2. 273 in GETDAT? replies is 1 + 16 * 1
// + 256 * 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, TranslateCommandRules,
    ::testing::Values(
        Rule{"FieldLimits1",
             3,
             "$LIMITS? FIELD 1",
             "-90000 90000 90000",
             {"GetMagnetLimits(0, 0, 0)"}},
        Rule{"FieldLimits2", 3, "$LIMITS? FIELD 2", "1 500", {"GetMagnetLimits(0, 0, 0)"}},
        Rule{"TempLimits1", 3, "$LIMITS? TEMP 1", "1.9 350 350", {"GetTempLimits(0, 0, 0, 0)"}},
        Rule{"TempLimits2", 3, "$LIMITS? TEMP 2", "0.01 12 350", {"GetTempLimits(0, 0, 0, 0)"}},
        Rule{"LimitsBothTwoWins",
             3,
             "$LIMITS? TEMP 1 2",
             "0.01 12 350",
             {"GetTempLimits(0, 0, 0, 0)"}},
        Rule{"LimitsNeither", 3, "$LIMITS? PRESSURE", "unchanged", {}},
        Rule{"SeqStat", 2, "SEQSTAT?", "1", {"GetMacroState()"}},
        Rule{"FieldQuery", 3, "FIELD?", "5000,100,0,0;", {"GetField(0, 0)"}},
        Rule{"Field", 3, "FIELD 5000 100 0 1", "unchanged", {"SetField(5000, 100, 0, 1)"}},
        Rule{"ForceField",
             3,
             "FORCE FIELD 5000 100 0 1",
             "unchanged",
             {"SetField(5000, 100, 0, 1)"}},
        Rule{"FieldTwoNumbersP3", 3, "FIELD 5000 100", "unchanged", {"SetField(5000, 100, 1, 0)"}},
        Rule{"FieldTwoNumbersP2", 2, "FIELD 5000 100", "unchanged", {"SetField(5000, 100, 0, 1)"}},
        Rule{"TempQuery", 3, "TEMP?", "300,10,0;", {"GetTemperature(0, 0)"}},
        Rule{"Temp", 3, "TEMP 300 20 0;", "unchanged", {"SetTemperature(300, 20, 0)"}},
        Rule{"LowerCaseTemp", 3, "temp 4.5 2 1", "unchanged", {"SetTemperature(4.5, 2, 1)"}},
        Rule{"UserTempNoSet", 3, "USERTEMP 0", "unchanged", {}},
        Rule{"ChamberQuery", 3, "CHAMBER?", "1", {"GetChamber(0)"}},
        Rule{"Chamber", 3, "CHAMBER 3", "unchanged", {"SetChamber(3)"}},
        Rule{"TimeStamp", 3, "TIME_SMP?", "12345.678", {}},
        Rule{"GetDat", 3, "GETDAT? 7 1", "7,12345.678,273,300,5000;", kDataCalls},
        Rule{"GetDatTemperatureOnly", 3, "GETDAT? 2 1 2", "2,12345.678,300,", kDataCalls},
        Rule{"GetDatNoMask", 3, "GETDAT?", "unchanged", kDataCalls},
        Rule{"Holdoff", 3, "HOLDOFF 1 10080", "unchanged", {}},
        Rule{"Unknown", 2, "MAGCNF?", "unchanged", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranslateCommand, TooFewValuesRaiseToTheSender) {
    TranslatorFixture f(3);
    for (const char* cmd :
         {"FIELD 5000 100 0", "FIELD", "TEMP 300 20", "FORCE TEMP 300 20", "CHAMBER"}) {
        std::string reply;
        // Each of these lacks values its command needs and throws ControllerCommandError before
        // reaching the host.
        EXPECT_THROW(f.translator.TranslateCommand(cmd, reply), ControllerCommandError) << cmd;
    }
    EXPECT_TRUE(f.fake->TakeCalls().empty());
}

TEST(TranslateCommand, SetValuesThatDoNotReadRaiseToTheSender) {
    TranslatorFixture f(3);
    for (const char* cmd : {"TEMP nan 1 0", "TEMP 300 inf 0", "TEMP 300 20 fast",
                            "FIELD 1e400 10 0 1", "FORCE FIELD 5000 x 0 1",
                            "FIELD 5000 100 0 99999999999", "FIELD abc 100", "CHAMBER open"}) {
        std::string reply;
        // Values that are NaN, infinite, out of range or not numbers throw as well.
        EXPECT_THROW(f.translator.TranslateCommand(cmd, reply), ControllerCommandError) << cmd;
    }
    EXPECT_TRUE(f.fake->TakeCalls().empty()) << "no set-point reached the host";
    // A semicolon attached to a number and exponent notation are still accepted.
    f.Translate("TEMP 300; 20 0");
    f.Translate("FIELD -5e3 1.5e1 0 1");
    EXPECT_EQ(f.fake->TakeCalls(), (std::vector<std::string>{"SetTemperature(300, 20, 0)",
                                                             "SetField(-5000, 15, 0, 1)"}));
}

TEST(TranslateCommand, FailedHostCallLeavesValues) {
    TranslatorFixture f(3);
    f.fake->failing = {"GetField"};
    // GetField raises, so the reply carries the field as 0 instead of the command stopping.
    EXPECT_EQ(f.Translate("FIELD?"), "0,100,0,0;");
}

TEST(TranslateDataRequest, StatusWordExample) {
    TranslatorFixture f(3);
    f.fake->field = 0;
    f.fake->fieldStatus = 4;
    f.fake->chamberStatus = 3;
    std::string reply;
    EXPECT_EQ(f.translator.TranslateDataRequest("GETDAT? 7", reply), 0);
    // Field status 4 and chamber status 3 give the status word 1 + 16 * 4 + 256 * 3 = 833.
    EXPECT_EQ(reply, "7,12345.678,833,300,0;");
    // Empty request text gives -1.
    EXPECT_EQ(f.translator.TranslateDataRequest("", reply), -1);
}

// Platform 2's replies, read back as the controller link reads them.
TEST(TranslateDataRequest, Platform2CoilValueReadsBackAtTheCoilItem) {
    struct Case {
        const char* what;
        int coilItem;
        std::uint32_t mask;
        std::map<int, double> expected;  // TFields index -> value; the rest NO_VALUE
    };
    // Bit 25 asks for the coil value, and ParseDataReply puts it at entry 26, one above its bit.
    const std::uint32_t coil = 1u << 25;
    for (const Case& c : {
             Case{"all three and the coil",
                  25,
                  7 | coil,
                  {{0, 12345.678}, {1, 273}, {2, 300}, {3, 0}, {26, 291.5}}},
             Case{
                 "temperature and the coil", 25, 2 | coil, {{0, 12345.678}, {2, 300}, {26, 291.5}}},
             Case{"field and the coil", 25, 4 | coil, {{0, 12345.678}, {3, 0}, {26, 291.5}}},
             Case{"the coil alone", 25, coil, {{0, 12345.678}, {26, 291.5}}},
             Case{"the coil not asked for", 25, 7, {{0, 12345.678}, {1, 273}, {2, 300}, {3, 0}}},
             Case{"no coil item", -1, 7, {{0, 12345.678}, {1, 273}, {2, 300}, {3, 0}}},
         }) {
        // The coil entry carries 291.5, base object 19's value, not the coil's own 77. With coil
        // item -1 or bit 25 unset, entry 26 stays NO_VALUE.
        TranslatorFixture f(2);
        f.coil.item = c.coilItem;
        std::string reply;
        ASSERT_EQ(
            f.translator.TranslateDataRequest("GETDAT? " + std::to_string(c.mask) + " 1", reply),
            0);
        TFields fields;
        ParseDataReply(reply, fields, 30);
        for (int k = 0; k <= 30; ++k) {
            const auto it = c.expected.find(k);
            EXPECT_DOUBLE_EQ(fields[static_cast<std::size_t>(k)],
                             it == c.expected.end() ? NO_VALUE : it->second)
                << c.what << ": index " << k << " of " << reply;
        }
    }
}

TEST(TranslateCommand, UserTempSwitchesBaseModuleOnPlatform2Only) {
    TranslatorFixture p3(3);
    // Platform 3 leaves the base module alone.
    p3.Translate("USERTEMP 5");
    EXPECT_TRUE(p3.base.log.empty());

    TranslatorFixture f(2);
    // Object 41 reads 3 here. A non-zero USERTEMP then writes 1 to object 15, loads the control
    // sets and writes 1 to object 37.
    f.Translate("USERTEMP 5");
    EXPECT_EQ(f.base.log,
              (std::vector<std::string>{"read 41", "write 15=1", "load sets", "write 37=1"}));
    f.base.log.clear();
    f.base.objects[41] = 1;
    // With object 41 at 1, USERTEMP 0 only writes 0 to object 15.
    f.Translate("USERTEMP 0");
    EXPECT_EQ(f.base.log, (std::vector<std::string>{"read 41", "write 15=0"}));
}

}  // namespace
}  // namespace vsm
