/*
 * Tests ReadSystemSettings, which loads VSM/System/Vsm.ini into SystemSettings. Known keys fill
 * SystemData fields with defaults, clamps and unit conversions. Simulation and force words become
 * flags, debug modes can add menu items through a callback, and calibration paths are built from
 * serial numbers. The fixture assembles a SettingsEnvironment from a ManualClock, the shared
 * status and box recorders, and a menu callback that records each item and hands out identifiers
 * from 101. Results are compared through the "name = value" lines of ListSystemSettings. Other
 * tests cover the default file layout, write-back of moment units and coil serial with a date
 * stamp, and listing order.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <optional>

#include "ConfigTestSupport.h"
#include "config/SettingsListing.h"
#include "config/SystemSettings.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"

namespace vsm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class SystemSettingsTest : public ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        paths = std::make_unique<Paths>(dir);
    }

    fs::path IniFile() const { return dir / "VSM" / "System" / "Vsm.ini"; }
    void WriteIni(const std::string& content) { Write(IniFile(), content); }

    // simulationFlags are the host's flags before the file is read; the values used match what
    // HostSimulationFlags returns.
    int Read(int simulationFlags = 0) {
        const SettingsEnvironment env{Platform::Cryx,
                                      simulationFlags,
                                      *paths,
                                      clock,
                                      status,
                                      boxes,
                                      [this](const std::string& text) {
                                          menus.push_back(text);
                                          // Identifiers count up from 100 by the number of items
                                          // added so far, so the first two items get 101 and 102.
                                          return static_cast<std::int32_t>(100 + menus.size());
                                      }};
        return ReadSystemSettings(env, settings);
    }

    // The settings by name, as `tessaly settings` prints them.
    std::map<std::string, std::string> Listed() const {
        std::map<std::string, std::string> out;
        for (const std::string& line : ListSystemSettings(settings)) {
            const auto eq = line.find(" = ");
            out[line.substr(0, eq)] = line.substr(eq + 3);
        }
        return out;
    }

    void ExpectListed(const std::vector<std::pair<std::string, std::string>>& expected) const {
        const auto listed = Listed();
        for (const auto& [name, value] : expected) {
            // The assertion stops at the first missing name instead of also trying at() on it.
            ASSERT_TRUE(listed.count(name)) << name;
            EXPECT_EQ(listed.at(name), value) << name;
        }
    }

    ManualClock clock;
    std::unique_ptr<Paths> paths;
    SystemSettings settings;
    std::vector<std::string> menus;
};

// Every key's default, with the target it lands in.
const std::vector<std::pair<std::string, std::string>> kDefaults = {
    {"InUseVSM", ""},
    {"NodeVSM", "8"},
    {"InUseMOTOR", ""},
    {"NodeMOTOR", "10"},
    {"Motor.ShutdownTime", "30"},
    {"Motor.SinkShutdownTemperature", "0"},
    {"Motor.BoardShutdownTemperature", "0"},
    {"Motor.ShutdownTemperatureDelay", "60000"},
    {"Motor.CutoffPressure", "0.02"},
    {"Motor.LowestPressure", "0.00001"},
    {"Motor.MaxFollowError", "30"},
    {"Motor.MinFollowError", "2"},
    {"Motor.EnableFollowError", "2"},
    {"InUseOVEN", ""},
    {"NodeOVEN", "12"},
    {"OvenType", "0"},
    {"OvenHeaterTest", "0"},
    {"NodeBENCHEX", "2"},
    {"TwoAxis", "0"},
    {"InUseCoil", ""},
    {"InUsePreamp", ""},
    {"uu_units", "0"},
    {"emu_to_uu", "1"},
    {"SimulationFlags", "0"},
    {"InUseForce", ""},
    {"DebugMode", "0"},
    {"TraceMode", "0"},
    {"AutoReset", "1"},
    {"ShowLocateButton", "0"},
    {"ShowDebugTab", "0"},
    {"ShowDiag", "0"},
    {"DeltaTime", "10"},
    {"DeltaTemp", "10"},
    {"DeltaField", "0"},
    {"MotorIdleTimeout", "60000"},
    {"FieldTimeout", "30"},
    {"FieldTimeoutDays", "0.0208333333333333"},
    {"MinimumScanField", "2"},
    {"UsePDOs", "0"},
    {"SimPsuPdo", "0"},
    {"ForcFileFormat", "0"},
    {"ForcDataAtSaturation", "0"},
    {"ForcRawFile", "0"},
    {"EPS_Cycles", "5"},
    {"EPS_VentTime", "15"},
    {"EPS_PumpTime", "60"},
    {"TestMode", "0"},
    {"DataMapFile[0]", ""},
    {"DebugPrompt", "0"},
};

TEST_F(SystemSettingsTest, Defaults_FileWithNoKnownValues) {
    // The file needs one key, because an empty or comment-only file counts as missing and gives a
    // warning.
    WriteIni("MOMENT UNITS=\r\n");
    EXPECT_EQ(Read(), 0);
    ExpectListed(kDefaults);
    EXPECT_THAT(recorder.Lines(), IsEmpty());
}

TEST_F(SystemSettingsTest, Defaults_BadValuesKeepThem) {
    // Settings from a previous reading must not survive a bad value either.
    settings.SystemData.NodeVSM = 99;
    settings.SystemData.DeltaTime = 99;
    // None of these parse: a word, a comma decimal, a fraction for an integer key, and trailing
    // text after a real.
    WriteIni("VSM CAN=abc\r\nDELTA TIME=2,5\r\nPURGE CYCLES=5.5\r\nLOWEST PRESSURE=1e-5x\r\n");
    EXPECT_EQ(Read(), 0);
    ExpectListed(kDefaults);
    EXPECT_THAT(recorder.Lines(), IsEmpty());  // bad values are ignored silently
}

TEST_F(SystemSettingsTest, EveryKeyRead) {
    WriteIni(R"(VSM SERIAL=V1
VSM CAN=$20
MOTOR SERIAL=M1
MOTOR CAN=11
SHUTDOWN DELAY=31
MAX SINK TEMPERATURE=70.5
MAX BOARD TEMPERATURE=80
SHUTDOWN TEMPERATURE DELAY=2.5
CUTOFF PRESSURE=0.5
LOWEST PRESSURE=1E-6
MAX FOLLOW ERROR=40
MIN FOLLOW ERROR=3
ENABLE FOLLOW ERROR=1
OVEN SERIAL=O1
OVEN CAN=13
OVEN TYPE=1
OVEN HTR TEST=1
BENCHEX CAN=3
SIM TWO AXIS=1
COIL SERIAL=C1
PREAMP SERIAL=P1
MOMENT UNITS=1
SIMULATION=
FORCE ON=
DEBUG MODE=9
TRACE=gpib
AUTORESET=0
SHOW LOCATE DIALOG=1
SHOW DEBUG TAB=2
MOTOR DIAG=1
DELTA TIME=5
DELTA TEMPERATURE=2
DELTA FIELD=100
MOTOR IDLE TIMEOUT=1.5
FIELD HOLD TIMEOUT=144
MINIMUM SCAN FIELD=3
USE PDOS=1
ADVANCED GRAPHICS=1
SIM PSU PDO=1
FORC FILE FORMAT=1
FORC RECORD SATURATION=1
FORC RAW FILE=1
PURGE CYCLES=2
PURGE VENT=16
PURGE PUMP=61
SCAN FREQUENCY=yes
DATA MAP=map.ini
DEBUG=1
)");
    // The run-on string ends each line with LF only, which the loader accepts.
    EXPECT_EQ(Read(), 0);
    // Conversions checked here: "$20" gives 32. Seconds become milliseconds (2.5 to 2500, 1.5 to
    // 1500). The 144 minutes of FIELD HOLD TIMEOUT becomes 144/1440 = 0.1 days, and the default 30
    // becomes 0.0208333. MOMENT UNITS=1 sets the factor to 0.001. SHOW DEBUG TAB=2 lists as 1.
    // "yes" sets TestMode.
    ExpectListed({
        {"InUseVSM", "V1"},
        {"NodeVSM", "32"},
        {"InUseMOTOR", "M1"},
        {"NodeMOTOR", "11"},
        {"Motor.ShutdownTime", "31"},
        {"Motor.SinkShutdownTemperature", "70.5"},
        {"Motor.BoardShutdownTemperature", "80"},
        {"Motor.ShutdownTemperatureDelay", "2500"},
        {"Motor.CutoffPressure", "0.5"},
        {"Motor.LowestPressure", "1E-6"},
        {"Motor.MaxFollowError", "40"},
        {"Motor.MinFollowError", "3"},
        {"Motor.EnableFollowError", "1"},
        {"InUseOVEN", "O1"},
        {"NodeOVEN", "13"},
        {"OvenType", "1"},
        {"OvenHeaterTest", "1"},
        {"NodeBENCHEX", "3"},
        {"TwoAxis", "1"},
        {"InUseCoil", "C1"},
        {"InUsePreamp", "P1"},
        {"uu_units", "1"},
        {"emu_to_uu", "0.001"},
        {"DebugMode", "9"},
        {"TraceMode", "1"},
        {"AutoReset", "0"},
        {"ShowLocateButton", "1"},
        {"ShowDebugTab", "1"},
        {"ShowDiag", "1"},
        {"DeltaTime", "5"},
        {"DeltaTemp", "2"},
        {"DeltaField", "100"},
        {"MotorIdleTimeout", "1500"},
        {"FieldTimeout", "144"},
        {"FieldTimeoutDays", "0.1"},
        {"MinimumScanField", "3"},
        {"UsePDOs", "1"},
        {"SimPsuPdo", "1"},
        {"ForcFileFormat", "1"},
        {"ForcDataAtSaturation", "1"},
        {"ForcRawFile", "1"},
        {"EPS_Cycles", "2"},
        {"EPS_VentTime", "16"},
        {"EPS_PumpTime", "61"},
        {"TestMode", "1"},
        {"DataMapFile[0]", "map.ini"},
        {"DebugPrompt", "1"},
        {"ShowDebugLog", "1"},
        {"LockCryxPosition", "0"},  // the VSM module is live
    });
    EXPECT_THAT(recorder.Lines(), IsEmpty());  // every key was asked for
    // DEBUG MODE=9 is stored as 9 and asks for no menu items.
    EXPECT_THAT(menus, IsEmpty());
}

struct ClampCase {
    const char* line;
    const char* field;
    const char* value;
};

class SystemSettingsClamps : public SystemSettingsTest,
                             public ::testing::WithParamInterface<ClampCase> {};

TEST_P(SystemSettingsClamps, Apply) {
    WriteIni(std::string(GetParam().line) + "\r\n");
    Read();
    ExpectListed({{GetParam().field, GetParam().value}});
}

// Out-of-range values fall back to 0. MOMENT UNITS=2 also leaves the factor at 1. "no" and "Y"
// give 0 and 1. Trace words are matched case-insensitively, separated by commas or blanks, and
// combined into one value: three words give 7, five give 248.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemSettingsClamps,
    ::testing::Values(
        ClampCase{"MOMENT UNITS=2", "uu_units", "0"}, ClampCase{"MOMENT UNITS=2", "emu_to_uu", "1"},
        ClampCase{"MOMENT UNITS=-1", "uu_units", "0"},
        ClampCase{"FORC FILE FORMAT=2", "ForcFileFormat", "0"},
        ClampCase{"SHUTDOWN TEMPERATURE DELAY=-5", "Motor.ShutdownTemperatureDelay", "0"},
        ClampCase{"FORC RAW FILE=-1", "ForcRawFile", "0"},
        ClampCase{"SCAN FREQUENCY=no", "TestMode", "0"},
        ClampCase{"SCAN FREQUENCY=Y", "TestMode", "1"},
        ClampCase{"TRACE=forc_diagram", "TraceMode", "768"},
        ClampCase{"TRACE=Gpib, VSM, motor", "TraceMode", "7"},
        ClampCase{"TRACE=touchdown oven hysteresis lockin benchex", "TraceMode", "248"},
        ClampCase{"DEBUG MODE=4", "ShowDebugLog", "1"},
        ClampCase{"TRACE=none", "ShowDebugLog", "0"}));

// --- Simulation flags ----------------------------------------------------

struct SimCase {
    const char* name;
    int host;
    const char* simulation;
    const char* forceOn;
    int flags;
    const char* inUseForce;
    bool forcedLive;
};

class SystemSettingsSimulation : public SystemSettingsTest,
                                 public ::testing::WithParamInterface<SimCase> {};

TEST_P(SystemSettingsSimulation, Flags) {
    const SimCase& c = GetParam();
    // The run-time fields are reset as the second reading of start-up would do, so InUseForce
    // starts empty.
    PrepareSecondReading(settings.SystemData);
    WriteIni(std::string("SIMULATION=") + c.simulation + "\r\nFORCE ON=" + c.forceOn +
             "\r\nUSE PDOS=1\r\n");
    // c.host stands for the flags the host chose before reading.
    Read(c.host);
    EXPECT_EQ(settings.SimulationFlags, c.flags);
    EXPECT_EQ(settings.SystemData.InUseForce, c.inUseForce);
    EXPECT_EQ(settings.ForcedLive, c.forcedLive);
    // Result PDOs need a live VSM module.
    EXPECT_EQ(settings.SystemData.UsePDOs, (c.flags & 4) ? 0 : 1);
}

// The fields are: name, host flags, SIMULATION words, FORCE ON words, the expected flags,
// InUseForce and ForcedLive. "can" alone gives 0x1E, but forcing VSM as well brings the flags back
// to 0 and sets ForcedLive. With host 0x1F, forcing MOTOR leaves 0x15. An unknown force word
// changes nothing and stores no text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemSettingsSimulation,
    ::testing::Values(SimCase{"Nothing", 0, "", "", 0, "", false},
                      SimCase{"BusSimulatesAllModules", 0, "can", "", 0x1E, "", false},
                      SimCase{"ForcedModuleTakesTheBusLive", 0, "can", "VSM", 0, "VSM", true},
                      SimCase{"HostAllForceMotor", 0x1F, "", "MOTOR", 0x15, "MOTOR", true},
                      SimCase{"Controller", 0, "cryx", "", 0x01, "", false},
                      SimCase{"Modules", 0, "vsm, motor", "", 0x0C, "", false},
                      SimCase{"ForceBusOnly", 0, "oven", "can", 0x10, "can", true},
                      SimCase{"ForceController", 0x1E, "", "cryx", 0x1E, "cryx", true},
                      SimCase{"UnknownWordsForceNothing", 0x1F, "", "nothing", 0x1F, "", false},
                      SimCase{"HostRequestKept", 0x1E, "", "", 0x1E, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Request 0 gives no flags. Requests 1 and 3 give 0x1F on Cryx. Request 2 depends on the platform:
// 0x1E on Cryx and 0x1F on Benchex.
TEST(HostSimulationFlags, ByRequestAndPlatform) {
    EXPECT_EQ(HostSimulationFlags(0, Platform::Cryx), 0);
    EXPECT_EQ(HostSimulationFlags(1, Platform::Cryx), 0x1F);
    EXPECT_EQ(HostSimulationFlags(2, Platform::Cryx), 0x1E);
    EXPECT_EQ(HostSimulationFlags(2, Platform::Benchex), 0x1F);
    EXPECT_EQ(HostSimulationFlags(3, Platform::Cryx), 0x1F);
}

TEST_F(SystemSettingsTest, TwoAxisSimulatedModuleLocksCryxPosition) {
    WriteIni("SIMULATION=VSM\r\nSIM TWO AXIS=1\r\n");
    Read();
    EXPECT_TRUE(settings.LockCryxPosition);
}

// --- Missing, empty and illegal files ------------------------------------

TEST_F(SystemSettingsTest, MissingFileReportedAndDefaultsKept) {
    // With no file and host flags 0, Read returns Missing, gives one warning and one error box,
    // keeps every default, and creates no file.
    EXPECT_EQ(Read(), SettingsLoad::Missing);
    EXPECT_THAT(recorder.Lines(), ElementsAre(StatusRecorder::Line{
                                      StatusLevel::Warning, "Illegal or missing VSM.INI file"}));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].level, BoxLevel::Error);
    ExpectListed(kDefaults);
    EXPECT_FALSE(fs::exists(IniFile()));
}

TEST_F(SystemSettingsTest, EmptyOrCommentOnlyFileCountsAsMissing) {
    // Both an empty file and a file of only comments return EmptyPath with the same warning as a
    // missing file.
    for (const char* content : {"", "; only a comment\r\n\r\n"}) {
        recorder.Clear();
        WriteIni(content);
        EXPECT_EQ(Read(), SettingsLoad::EmptyPath) << content;
        EXPECT_THAT(StatusTexts(), ElementsAre("Illegal or missing VSM.INI file"));
    }
}

TEST_F(SystemSettingsTest, IllegalLineReportedTwiceOverAndKeysStillRead) {
    // The illegal line is reported first, then the general warning, yet VSM CAN is still read as
    // 9.
    WriteIni("VSM CAN=9\r\nnonsense\r\n");
    EXPECT_EQ(Read(), SettingsLoad::IllegalLines);
    EXPECT_THAT(StatusTexts(),
                ElementsAre("Vsm.ini Illegal line: nonsense", "Illegal or missing VSM.INI file"));
    EXPECT_EQ(settings.SystemData.NodeVSM, 9);
}

TEST_F(SystemSettingsTest, SimulatedControllerMissingFileGetsMomentUnitsQuietly) {
    // Only the folder exists. uu_units is set to 1 beforehand so the written value can be traced
    // back to it.
    fs::create_directories(IniFile().parent_path());
    settings.SystemData.uu_units = 1;
    // Host flags 0x1F make a missing file quiet and cause a one-line file to be created, with the
    // stamp format that the regex below checks.
    EXPECT_EQ(Read(0x1F), 0);
    EXPECT_THAT(recorder.Lines(), IsEmpty());
    EXPECT_THAT(boxes.Boxes(), IsEmpty());
    const std::string written = Slurp(IniFile());
    EXPECT_THAT(written, ::testing::MatchesRegex("MOMENT UNITS=1 ; 0-emu 1-Am2 -- modified "
                                                 "[0-9]+/[0-9]+/[0-9]+ [0-9]+:[0-9]+:[0-9]+\r\n"));
    // The key was not in the file when it was read: the default stands.
    EXPECT_EQ(settings.SystemData.uu_units, 0);
}

TEST_F(SystemSettingsTest, SimulatedControllerNeverRewritesAFileWithContent) {
    const std::string before = "MOMENT UNITS=1\r\nnonsense\r\n";
    WriteIni(before);
    // Under flag 0x01 a file with content is read, and the illegal line is reported, but the file
    // is never rewritten.
    EXPECT_EQ(Read(0x01), 0);
    EXPECT_EQ(Slurp(IniFile()), before);
    EXPECT_EQ(settings.SystemData.uu_units, 1);
    EXPECT_THAT(StatusTexts(), ElementsAre("Vsm.ini Illegal line: nonsense"));
}

TEST_F(SystemSettingsTest, UnknownAndDuplicateKeysReportedOnce) {
    // The first VSM CAN wins. The duplicate and the misspelled key each produce one warning and
    // one box.
    WriteIni("VSM CAN=9\r\nVSM CAN=7\r\nVSM CANN=1\r\n");
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(settings.SystemData.NodeVSM, 9);
    EXPECT_THAT(StatusTexts(),
                ElementsAre("Vsm.ini Misspelled or duplicate key in line: VSM CAN=7",
                            "Vsm.ini Misspelled or duplicate key in line: VSM CANN=1"));
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

// --- Default file and layout ---------------------------------------------

TEST_F(SystemSettingsTest, FreshRoot_DefaultFileWrittenThenReadCleanly) {
    ASSERT_EQ(CreateSettingsLayout(*paths, report), 0);
    for (const char* folder : {"VSM/System", "VSM/Calibration", "VSM/LogFiles"})
        EXPECT_TRUE(fs::is_directory(dir / folder)) << folder;
    const std::string text = Slurp(IniFile());
    std::string expected;
    for (const std::string& line : DefaultSettingsLines()) expected += line + "\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(DefaultSettingsLines().size(), 20u);
    EXPECT_EQ(DefaultSettingsLines()[6], "VSM CAN        =  8  ; CAN I/O address");

    // Reading the default file back must give no warnings, so every line in it is either a known
    // key or a comment.
    EXPECT_EQ(Read(), 0);
    EXPECT_THAT(recorder.Lines(), IsEmpty());
    EXPECT_EQ(settings.SystemData.NodeVSM, 8);
    EXPECT_EQ(settings.SystemData.NodeMOTOR, 10);
    EXPECT_EQ(settings.SystemData.NodeOVEN, 12);
    EXPECT_EQ(settings.SystemData.InUseCoil, "xxx");
    EXPECT_EQ(settings.OvenType, 0);
    EXPECT_EQ(settings.SystemData.EPS_Cycles, 5);  // ";PURGE CYCLES=1" is a comment
    EXPECT_EQ(settings.SystemData.EPS_PumpTime, 60);
}

TEST_F(SystemSettingsTest, CreateSettingsLayout_KeepsExistingFile) {
    WriteIni("VSM CAN=9\r\n");
    ASSERT_EQ(CreateSettingsLayout(*paths, report), 0);
    EXPECT_EQ(Slurp(IniFile()), "VSM CAN=9\r\n");
}

TEST_F(SystemSettingsTest, CreateSettingsLayout_FailureReported) {
    // A plain file where the VSM folder belongs makes folder creation fail.
    Write(dir / "VSM", "a file where the folder belongs");
    EXPECT_NE(CreateSettingsLayout(*paths, report), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_THAT(boxes.Boxes()[0].text, HasSubstr("Unable to create the VSM folders"));
}

TEST_F(SystemSettingsTest, ReadAdvancedGraphics) {
    // Only an explicit 0, in any case and with or without a comment, turns advanced graphics off.
    // A commented-out key, unrelated keys, or a missing file all leave it on.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"ADVANCED GRAPHICS = 0\r\n", false},
        {"Advanced Graphics=0 ; off\r\n", false},
        {"ADVANCED GRAPHICS=1\r\n", true},
        {";ADVANCED GRAPHICS=0\r\n", true},
        {"A=1\r\n", true},
    };
    for (const auto& [content, on] : cases) {
        WriteIni(content);
        EXPECT_EQ(ReadAdvancedGraphics(IniFile()), on) << content;
    }
    EXPECT_TRUE(ReadAdvancedGraphics(dir / "none.ini"));
}

// --- Debug menu items ----------------------------------------------------

TEST_F(SystemSettingsTest, DebugModeTwoAddsMenuItemsOnce) {
    // DEBUG MODE=3 adds the two items and is stored as 1.
    WriteIni("DEBUG MODE=3\r\n");
    Read();
    EXPECT_THAT(
        menus, ElementsAre("&Measure,VSM Moment vs &Field...", "&Measure,VSM &Moment vs &Temp..."));
    EXPECT_EQ(settings.SystemData.DebugMode, 1);
    EXPECT_EQ(settings.MvsFieldMenuId, 101);
    EXPECT_EQ(settings.MvsTempMenuId, 102);
    // A second Read reuses the stored identifiers and adds no more items.
    Read();  // the second reading of the start-up
    EXPECT_EQ(menus.size(), 2u);
    EXPECT_EQ(settings.MvsFieldMenuId, 101);
}

TEST_F(SystemSettingsTest, DebugModeTwoWaitsForTheHostMenus) {
    WriteIni("DEBUG MODE=2\r\n");
    // With no callback, no items are added and DebugMode stays 0. A later Read that has a callback
    // adds both items.
    const SettingsEnvironment env{Platform::Cryx, 0, *paths, clock, status, boxes, {}};
    ReadSystemSettings(env, settings);
    EXPECT_EQ(settings.MvsFieldMenuId, 0);
    EXPECT_EQ(settings.SystemData.DebugMode, 0);
    Read();
    EXPECT_EQ(menus.size(), 2u);
}

// The caller may take the items over (nullopt) without a warning; an
// identifier of 0 is an item the host did not add.
TEST_F(SystemSettingsTest, DebugModeTwoWarnsOnlyOfItemsNotAdded) {
    struct Case {
        std::optional<std::int32_t> answer;
        bool warned;
    };
    // The callback answers nullopt, 0 or 7. Only 0 counts as an item the host did not add.
    for (const Case c : {Case{std::nullopt, false}, Case{0, true}, Case{7, false}}) {
        WriteIni("DEBUG MODE=2\r\n");
        // The settings are reset so each answer starts without identifiers from the previous one.
        settings = SystemSettings{};
        recorder.Clear();
        const SettingsEnvironment env{Platform::Cryx,
                                      0,
                                      *paths,
                                      clock,
                                      status,
                                      boxes,
                                      [&](const std::string&) { return c.answer; }};
        ReadSystemSettings(env, settings);
        const auto texts = StatusTexts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(),
                             "Unable to add the Moment vs Field and Moment vs Temp menu items"),
                  c.warned ? 1 : 0)
            << c.answer.value_or(-1);
        // The stored identifier is the callback's answer, or 0 when it answered nullopt.
        EXPECT_EQ(settings.MvsFieldMenuId, c.answer.value_or(0));
    }
}

TEST_F(SystemSettingsTest, DebugModeFourAddsNoMenu) {
    WriteIni("DEBUG MODE=4\r\n");
    Read();
    EXPECT_THAT(menus, IsEmpty());
    // DEBUG MODE=4 is kept as 4 and adds no menu items.
    EXPECT_EQ(settings.SystemData.DebugMode, 4);
}

// --- Calibration paths ---------------------------------------------------

TEST_F(SystemSettingsTest, CalibrationPaths) {
    WriteIni(
        "VSM SERIAL=V1\r\nMOTOR SERIAL=M1\r\nOVEN SERIAL=O1\r\nPREAMP SERIAL=P1\r\n"
        "COIL SERIAL=C1\r\n");
    // The Calibration folder must exist so the coil-file lookup has somewhere to search.
    fs::create_directories(dir / "VSM" / "Calibration");
    Read();
    const fs::path cal = dir / "VSM" / "Calibration";
    EXPECT_EQ(settings.Calibration.VsmFile, cal / "VSM-V1.CFG");
    EXPECT_EQ(settings.Calibration.MotorFile, cal / "MOTOR-M1.CFG");
    EXPECT_EQ(settings.Calibration.PreampFile, cal / "PREAMP-P1.CFG");
    EXPECT_EQ(settings.Calibration.OvenFile, cal / "OVEN-O1.CFG");
    EXPECT_EQ(settings.Calibration.HeaterStickFile, cal / "HEATERSTICK.CFG");
    // When neither coil file exists, the current name "VSMCOIL-<serial>.CFG" is chosen.
    EXPECT_EQ(settings.Calibration.CoilFile, cal / "VSMCOIL-C1.CFG");  // neither exists

    // The older name "coil-<serial>.cfg" is accepted in any letter case, but only when the current
    // name is absent.
    Write(cal / "coil-c1.cfg", "");  // only the older name, in another case
    Read();
    EXPECT_EQ(settings.Calibration.CoilFile, cal / "coil-c1.cfg");

    Write(cal / "VSMCOIL-C1.CFG", "");  // both: the current name wins
    Read();
    EXPECT_EQ(settings.Calibration.CoilFile, cal / "VSMCOIL-C1.CFG");
}

// --- Writing back --------------------------------------------------------

TEST_F(SystemSettingsTest, WriteMomentUnitsAndCoilSerial) {
    ASSERT_EQ(CreateSettingsLayout(*paths, report), 0);
    // The stamp is made from the clock with the same formatting as the status-line date.
    const std::string stamp = SettingsDateStamp(clock);
    EXPECT_EQ(stamp, FormatDateTime(clock.WallNow())) << "as the status lines date";
    ASSERT_EQ(WriteMomentUnits(IniFile(), 1, clock, report), 0);
    ASSERT_EQ(WriteCoilSerial(IniFile(), "C77", clock, report), 0);
    const std::string text = Slurp(IniFile());
    // MOMENT UNITS keeps its unit legend before the stamp, while COIL SERIAL gets only "modified".
    EXPECT_THAT(text, HasSubstr("\r\nMOMENT UNITS=1 ; 0-emu 1-Am2 -- modified " + stamp + "\r\n"));
    EXPECT_THAT(text, HasSubstr("\r\nCOIL SERIAL=C77 ; modified " + stamp + "\r\n"));
    Read();
    EXPECT_EQ(settings.SystemData.uu_units, 1);
    EXPECT_EQ(settings.SystemData.InUseCoil, "C77");
    EXPECT_THAT(recorder.Lines(), IsEmpty());

    // Moving the clock on 49 hours crosses at least two midnights, so the date part of the stamp
    // must change.
    clock.Advance(std::chrono::hours(49));
    EXPECT_NE(SettingsDateStamp(clock), stamp);
}

TEST(PrepareSecondReading, ResetsRunTimeSwitches) {
    TSystemData d;
    d.MotorFault = 2;
    d.MotorEncoderAlarm = 1;
    d.InUseForce = "VSM";
    // PrepareSecondReading zeroes the motor fault and alarm, clears InUseForce, and sets
    // InUseMOTORHEAD to "Simulating".
    PrepareSecondReading(d);
    EXPECT_EQ(d.MotorFault, 0);
    EXPECT_EQ(d.MotorEncoderAlarm, 0);
    EXPECT_EQ(d.InUseForce, "");
    EXPECT_EQ(d.InUseMOTORHEAD, "Simulating");
}

// --- Listing -------------------------------------------------------------

TEST_F(SystemSettingsTest, ListingOrderAndFormats) {
    // Array slot [1][2] is listed as channel [1][3] because channels are numbered from 1; index
    // 0x6100 is printed in decimal as 24832.
    settings.SystemData.DataMap[1][2] = {22, 0x6100, 1, 8, "Heater power, W"};
    const auto lines = ListSystemSettings(settings);
    ASSERT_GE(lines.size(), 3u);
    // The first three lines come in a fixed order, regardless of the values.
    EXPECT_EQ(lines[0], "TraceMode = 0");
    EXPECT_EQ(lines[1], "DebugMode = 0");
    EXPECT_EQ(lines[2], "VsmCrossover = 0");
    EXPECT_THAT(lines, ::testing::Contains("DataMapFile[1] = "));
    EXPECT_THAT(lines, ::testing::Contains("DataMap[1][3].Index = 24832"));
    EXPECT_THAT(lines, ::testing::Contains("DataMap[1][3].Description = Heater power, W"));
    // Blank channels are not listed.
    EXPECT_THAT(lines, ::testing::Not(::testing::Contains(HasSubstr("DataMap[0]"))));
    // Returns the index of the line starting with "name = ", or lines.size() when no such line
    // exists.
    const auto pos = [&](const std::string& name) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].starts_with(name + " = ")) return i;
        return lines.size();
    };
    // These checks pin the relative order of groups in the listing: scan field, then simulation,
    // then motor, and later debug tab, calibration and the data map.
    EXPECT_LT(pos("MinimumScanField"), pos("SimulationFlags"));
    EXPECT_LT(pos("SimulationFlags"), pos("Motor.ShutdownTime"));
    EXPECT_LT(pos("ShowDebugTab"), pos("Calibration.VsmFile"));
    EXPECT_LT(pos("Calibration.CoilFile"), pos("DataMap[1][3].Node"));
}

}  // namespace
}  // namespace vsm::test
