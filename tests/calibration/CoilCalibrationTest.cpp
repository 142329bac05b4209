/*
 * Tests LoadCoilCalibration against coil files written into the fixture's folder. They cover the
 * defaults when the file is missing, empty, illegal or skipped for a simulated VSM module, the old
 * spaced keys and the sectioned keys that override them, the two-axis decision with its correction
 * tables, PID sections per platform, and amplitude tables. Each test writes
 * settings.Calibration.CoilFile, loads it into a record set, then checks the listed fields, the
 * status texts and the message boxes. Tests that loop load into a fresh record set each round, so
 * one round's values cannot carry into the next.
 */
#include "CalibrationTestSupport.h"

namespace vsm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Simulation flag for the VSM module alone.
constexpr int VsmSimulated = 0x04;

// Listed coil values after a load that read no file, on the default Cryx platform. UserTempIx is
// left out because a missing file sets 25 and a simulated module sets 0. AmplitudeCorrection.n is
// 2 because the default AmplitudeCal "0,1,100,1" holds two (amplitude, factor) pairs, and P[2] is
// the second of them.
const std::vector<std::pair<std::string, std::string>> CoilDefaults = {
    {"CoilCalibration.DeviceName", ""},
    {"CoilCalibration.PartNumber", ""},
    {"CoilCalibration.SerialNumber", ""},
    {"CoilCalibration.CalibrationFrequency", "40"},
    {"CoilCalibration.ThermCal", ""},
    {"CoilCalibration.UserTemp", "400,402,1,0.88"},
    {"CoilCalibration.MRCal", ""},
    {"CoilCalibration.MomentCalFactor", "7200"},
    {"CoilCalibration.MomentCalFactor_ch2", "7200"},
    {"CoilCalibration.AmplitudeCal", "0,1,100,1"},
    {"CoilCalibration.AmplitudeCorrection.n", "2"},
    {"CoilCalibration.AmplitudeCorrection.P[2]", "100, 1"},
    {"CoilCalibration.CoilCenter", "40.1"},
    {"CoilCalibration.Shrinkage", "0"},
    {"CoilCalibration.Delay", "0"},
    {"CoilCalibration.Delay_ch2", "0"},
    {"CoilCalibration.ImageMean", "600"},
    {"CoilCalibration.ImageRatio", "1"},
    {"CoilCalibration.ImageRRR", "33"},
    {"CoilCalibration.ScanFitParam", "0.01"},
    {"CoilCalibration.CoilID", "3.94"},
    {"CoilCalibration.CoilOD", "6.99"},
    {"CoilCalibration.CoilWidth", "1.78"},
    {"CoilCalibration.CoilCC", "8.89"},
    {"CoilCalibration.FastSettlePID.NearKp", "5"},
    {"CoilCalibration.FastSettlePID.NearTi", "75"},
    {"CoilCalibration.FastSettlePID.NearTd", "50"},
    {"CoilCalibration.FastSettlePID.RampKp", "150"},
    {"CoilCalibration.FastSettlePID.RampTi", "0.25"},
    {"CoilCalibration.FastSettlePID.RampTd", "0"},
    {"CoilCalibration.FastSettlePID.MaxIe", "50"},
    {"CoilCalibration.LTFastSettlePID.NearKp", "2.5"},
    {"CoilCalibration.LTFastSettlePID.NearTi", "50"},
    {"CoilCalibration.LTFastSettlePID.NearTd", "25"},
    {"CoilCalibration.LTFastSettlePID.RampKp", "1.5"},
    {"CoilCalibration.LTFastSettlePID.RampTi", "0"},
    {"CoilCalibration.LTFastSettlePID.MaxIe", "50"},
    {"CoilCalibration.LTFastSettlePID.BrakeTime", "0.5"},
    {"CoilCalibration.NoOvershootPID.NearKp", "5"},
    {"CoilCalibration.NoOvershootPID.RampKp", "150"},
    {"CoilCalibration.LTNoOvershootPID.NearTi", "50"},
    {"CoilCalibration.LTNoOvershootPID.BrakeTime", "0.5"},
};

// A missing file still returns 0. Its warning goes to both the status line and a message box, and
// TwoAxis ends at 0.
TEST_F(CalibrationTest, Coil_MissingFile_WarnsAndTakesEveryDefault) {
    cal.Coil.SampleOffset = 12;  // kept: no default
    EXPECT_EQ(LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, cal), 0);
    ExpectFields(CoilDefaults);
    ExpectFields({{"CoilCalibration.UserTempIx", "25"}, {"CoilCalibration.SampleOffset", "12"}});
    EXPECT_THAT(StatusTexts(),
                ElementsAre("Illegal or missing COIL CFG file, using default values"));
    EXPECT_THAT(BoxTexts(), ElementsAre("Illegal or missing COIL CFG file, using default values"));
    EXPECT_EQ(settings.SystemData.TwoAxis, 0);
}

TEST_F(CalibrationTest, Coil_EmptyOrIllegalFile_UsesEveryDefault) {
    // Two failing files: one with only a comment, and one whose second line has no '='. The broken
    // file is thrown out whole: COIL CENTER=38 comes before the bad line, yet CoilCenter stays at
    // the 40.1 default.
    for (const std::string content : {"; only a comment\n", "COIL CENTER=38\nBROKEN LINE\n"}) {
        // Reports are cleared each round, and only the last text is checked to be the warning; any
        // texts before it are not checked.
        ClearReports();
        Write(settings.Calibration.CoilFile, content);
        TCalibrationRecords fresh;
        LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, fresh);
        EXPECT_EQ(fresh.Coil.CoilCenter, 40.1) << content;
        const auto texts = StatusTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), "Illegal or missing COIL CFG file, using default values");
    }
}

// With VsmSimulated the file is not read even though it exists: CoilCenter stays 40.1 rather than
// 38, nothing is reported, and UserTempIx is 0 rather than the 25 of a missing file.
TEST_F(CalibrationTest, Coil_SimulatedModule_ReadsNoFileAndClearsTheUserItem) {
    Write(settings.Calibration.CoilFile, "COIL CENTER=38\n");
    EXPECT_EQ(LoadCoilCalibration(Env(VsmSimulated), settings.Calibration.CoilFile, settings, cal),
              0);
    ExpectFields(CoilDefaults);
    EXPECT_EQ(cal.Coil.UserTempIx, 0);
    EXPECT_THAT(StatusTexts(), IsEmpty());
}

// Sets each field through its old key, written as words with spaces. SYSTEM CALIBRATION fills both
// moment factors with 7100, and DELAY fills both delays. The six numbers of AMPLITUDE CALIBRATION
// make three pairs, so n is 3 and P[3] is the last pair (4, 1.04).
TEST_F(CalibrationTest, Coil_OldKeys_FillEveryField) {
    Write(settings.Calibration.CoilFile, R"(DEVICE NAME=Coil Set
PART NUMBER=4103-100
SERIAL NUMBER=C1
CALIBRATION FREQUENCY=41
THERM=TABLE 20,1,1,2,1,10,2,20
USERTEMP IX=24
USERTEMP=300,302,1,0.9
MR THERM=$TABLE2D 1
SYSTEM CALIBRATION=7100
AMPLITUDE CALIBRATION=0,1,2,1.01,4,1.04
COIL CENTER=39.5
SHRINKAGE COEFF=0.5
DELAY=0.00002
SAMPLE OFFSET=33
IMAGE MEAN=610
IMAGE RATIO=1.1
IMAGE RRR=34
SCAN FIT=0.02
INSIDE DIAMETER=4
OUTSIDE DIAMETER=7
WIDTH=1.8
CENTER TO CENTER=9
)");
    EXPECT_EQ(LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, cal), 0);
    ExpectFields({
        {"CoilCalibration.DeviceName", "Coil Set"},
        {"CoilCalibration.PartNumber", "4103-100"},
        {"CoilCalibration.SerialNumber", "C1"},
        {"CoilCalibration.CalibrationFrequency", "41"},
        {"CoilCalibration.ThermCal", "TABLE 20,1,1,2,1,10,2,20"},
        {"CoilCalibration.UserTempIx", "24"},
        {"CoilCalibration.UserTemp", "300,302,1,0.9"},
        {"CoilCalibration.MRCal", "$TABLE2D 1"},
        {"CoilCalibration.MomentCalFactor", "7100"},
        {"CoilCalibration.MomentCalFactor_ch2", "7100"},
        {"CoilCalibration.AmplitudeCal", "0,1,2,1.01,4,1.04"},
        {"CoilCalibration.AmplitudeCorrection.n", "3"},
        {"CoilCalibration.AmplitudeCorrection.P[3]", "4, 1.04"},
        {"CoilCalibration.CoilCenter", "39.5"},
        {"CoilCalibration.Shrinkage", "0.5"},
        {"CoilCalibration.Delay", "0.00002"},
        {"CoilCalibration.Delay_ch2", "0.00002"},
        {"CoilCalibration.SampleOffset", "33"},
        {"CoilCalibration.ImageMean", "610"},
        {"CoilCalibration.ImageRatio", "1.1"},
        {"CoilCalibration.ImageRRR", "34"},
        {"CoilCalibration.ScanFitParam", "0.02"},
        {"CoilCalibration.CoilID", "4"},
        {"CoilCalibration.CoilOD", "7"},
        {"CoilCalibration.CoilWidth", "1.8"},
        {"CoilCalibration.CoilCC", "9"},
    });
    // No leftovers are reported, so every old key was consumed; with no X or Y factor the set
    // stays single-axis.
    EXPECT_THAT(StatusTexts(), IsEmpty());
    EXPECT_EQ(settings.SystemData.TwoAxis, 0);
}

// The old SYSTEM CALIBRATION=7100, DELAY=0.1, DELAY CH2=0.2 and COIL CENTER=39 lose to the
// sectioned COUPLING, DELAY, DELAY_CH2 and CENTER, which give 7300, 0.3, 0.4 and 41. The
// overridden old lines are not reported as leftovers. AMPLITUDE with four numbers gives two pairs,
// and P[2] is (5, 1.05).
TEST_F(CalibrationTest, Coil_SectionedKeys_OverrideTheOldOnes) {
    Write(settings.Calibration.CoilFile, R"(SYSTEM CALIBRATION=7100
DELAY=0.1
DELAY CH2=0.2
COIL CENTER=39
[HEADER]
DEVICE_NAME=New Coil
PART_NUMBER=4103-200
SERIAL_NUMBER=C2
[CALIBRATION]
CALIB_FREQ=42
COUPLING=7300
DELAY=0.3
DELAY_CH2=0.4
AMPLITUDE=0,1,5,1.05
IMEAN=620
IRATIO=1.2
IRRR=35
SHRINKAGE=1.5
[THERM]
THERM=TABLE 21
UTIX=23
UTADV=350,352,1,0.8
MR_THERM=$TABLE2D 2
[PROPERTIES]
CENTER=41
ID=4.1
OD=7.1
WIDTH=1.9
CC=9.1
SAMPLE_OFFSET=36
)");
    EXPECT_EQ(LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, cal), 0);
    ExpectFields({
        {"CoilCalibration.DeviceName", "New Coil"},
        {"CoilCalibration.PartNumber", "4103-200"},
        {"CoilCalibration.SerialNumber", "C2"},
        {"CoilCalibration.CalibrationFrequency", "42"},
        {"CoilCalibration.MomentCalFactor", "7300"},
        {"CoilCalibration.MomentCalFactor_ch2", "7300"},
        {"CoilCalibration.Delay", "0.3"},
        {"CoilCalibration.Delay_ch2", "0.4"},
        {"CoilCalibration.AmplitudeCal", "0,1,5,1.05"},
        {"CoilCalibration.AmplitudeCorrection.P[2]", "5, 1.05"},
        {"CoilCalibration.ImageMean", "620"},
        {"CoilCalibration.ImageRatio", "1.2"},
        {"CoilCalibration.ImageRRR", "35"},
        {"CoilCalibration.Shrinkage", "1.5"},
        {"CoilCalibration.ThermCal", "TABLE 21"},
        {"CoilCalibration.UserTempIx", "23"},
        {"CoilCalibration.UserTemp", "350,352,1,0.8"},
        {"CoilCalibration.MRCal", "$TABLE2D 2"},
        {"CoilCalibration.CoilCenter", "41"},
        {"CoilCalibration.CoilID", "4.1"},
        {"CoilCalibration.CoilOD", "7.1"},
        {"CoilCalibration.CoilWidth", "1.9"},
        {"CoilCalibration.CoilCC", "9.1"},
        {"CoilCalibration.SampleOffset", "36"},
    });
    EXPECT_THAT(StatusTexts(), IsEmpty());
}

// A file with DELAY alone gives Delay_ch2 the same 0.7.
TEST_F(CalibrationTest, Coil_DelayCh2DefaultsToTheDelay) {
    Write(settings.Calibration.CoilFile, "DELAY=0.7\n");
    LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, cal);
    EXPECT_EQ(cal.Coil.Delay_ch2, 0.7);
}

// Two-axis needs both an X and a Y factor. The old X and Y keys give 7100 and 7200; the sectioned
// COUPLING_X and COUPLING_Y give 6900 and 6800 and replace the old plain 7000. With only one axis
// the set stays single-axis, and both channels take the plain factor.
TEST_F(CalibrationTest, Coil_TwoAxisDecision) {
    struct Case {
        std::string file;
        double twoAxis;
        double factor;
        double factor2;
    };
    // In the last case the Y value is not a number, so the set stays single-axis. Both factors are
    // then 7200, the default, because the file has no plain SYSTEM CALIBRATION.
    const Case cases[] = {
        {"SYSTEM CALIBRATION=7000\nSYSTEM CALIBRATION X=7100\n", 0, 7000, 7000},
        {"SYSTEM CALIBRATION=7000\nSYSTEM CALIBRATION Y=7100\n", 0, 7000, 7000},
        {"SYSTEM CALIBRATION X=7100\nSYSTEM CALIBRATION Y=7200\n", 1, 7100, 7200},
        {"SYSTEM CALIBRATION=7000\n[CALIBRATION]\nCOUPLING_X=6900\nCOUPLING_Y=6800\n", 1, 6900,
         6800},
        {"SYSTEM CALIBRATION=7000\n[CALIBRATION]\nCOUPLING_X=6900\n", 0, 7000, 7000},
        // A single-axis set's second channel follows the sectioned factor.
        {"SYSTEM CALIBRATION=7000\n[CALIBRATION]\nCOUPLING=7300\n", 0, 7300, 7300},
        {"SYSTEM CALIBRATION X=7100\nSYSTEM CALIBRATION Y=oops\n", 0, 7200, 7200},
    };
    for (const Case& c : cases) {
        Write(settings.Calibration.CoilFile, c.file);
        // Each round presets both settings as an earlier two-axis set would leave them, so a
        // single-axis result must clear them.
        settings.SystemData.TwoAxis = 1;  // from an earlier coil set
        settings.LockCryxPosition = true;
        TCalibrationRecords fresh;
        LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, fresh);
        EXPECT_EQ(settings.SystemData.TwoAxis, c.twoAxis) << c.file;
        // LockCryxPosition is expected to follow TwoAxis exactly.
        EXPECT_EQ(settings.LockCryxPosition, c.twoAxis != 0) << c.file;
        EXPECT_EQ(fresh.Coil.MomentCalFactor, c.factor) << c.file;
        EXPECT_EQ(fresh.Coil.MomentCalFactor_ch2, c.factor2) << c.file;
    }
}

// A simulated module reads no file and leaves TwoAxis and LockCryxPosition as the settings had
// them, whereas a live load sets both from the file. AngleSense comes out -1, and the second
// factor stays at the 7200 default.
TEST_F(CalibrationTest, Coil_SimulatedModule_KeepsTheSettingsTwoAxis) {
    settings.SystemData.TwoAxis = 1;
    settings.LockCryxPosition = true;
    LoadCoilCalibration(Env(VsmSimulated), settings.Calibration.CoilFile, settings, cal);
    EXPECT_EQ(settings.SystemData.TwoAxis, 1);
    EXPECT_TRUE(settings.LockCryxPosition);
    EXPECT_EQ(cal.Coil.AngleSense, -1);
    EXPECT_EQ(cal.Coil.MomentCalFactor_ch2, 7200);
}

// The same PID sections on each platform: each reads its own prefix; the
// brake time of the two fast sets is "BrkTime" on 2, "BrakeTime" on 3 and
// not read on 1.
TEST_F(CalibrationTest, Coil_PidSetsByPlatform) {
    // One file holds the PID sections of all three platforms. Platform 1 reads the unprefixed
    // sections but not FSETTLE_PID's BrakeTime or NOOSHOOT_PID's MaxIE, so those fields read 0,
    // while LOWT_FSETTLE_PID's BrakeTime is taken as 22. Platform 2 reads the BX_ sections, using
    // BrkTime. Platform 3 reads the GC_ sections, using BrakeTime and leaving BrkTime over. Fields
    // that a platform's sections do not set keep that platform's defaults, for example NearKp 5
    // and FastSettlePID.BrakeTime 10 on platform 3.
    Write(settings.Calibration.CoilFile, R"(COIL CENTER=40
[FSETTLE_PID]
NearKp=11
BrakeTime=13
[LOWT_FSETTLE_PID]
NearTi=21
BrakeTime=22
[NOOSHOOT_PID]
RampKp=31
MaxIE=32
[BX_FSETTLE_PID]
NearKp=41
NearTi=42
NearTd=43
RampKp=44
RampTi=45
RampTd=46
MaxIE=47
BrkTime=12
[BX_LOWT_NOOSHOOT_PID]
BrakeTime=48
[GC_NOOSHOOT_PID]
NearTd=51
BrakeTime=52
BrkTime=53
)");
    struct Case {
        int platform;
        std::vector<std::pair<std::string, std::string>> fields;
        std::vector<std::string> leftovers;
    };
    // Each key a platform does not read is reported once, in file order, as SECTION:key=value
    // after the bare file name.
    const Case cases[] = {
        {1,
         {{"FastSettlePID.NearKp", "11"},
          {"FastSettlePID.BrakeTime", "0"},
          {"LTFastSettlePID.NearTi", "21"},
          {"LTFastSettlePID.BrakeTime", "22"},
          {"NoOvershootPID.RampKp", "31"},
          {"NoOvershootPID.MaxIe", "0"}},
         {"FSETTLE_PID:BrakeTime=13", "NOOSHOOT_PID:MaxIE=32", "BX_FSETTLE_PID:NearKp=41",
          "BX_FSETTLE_PID:NearTi=42", "BX_FSETTLE_PID:NearTd=43", "BX_FSETTLE_PID:RampKp=44",
          "BX_FSETTLE_PID:RampTi=45", "BX_FSETTLE_PID:RampTd=46", "BX_FSETTLE_PID:MaxIE=47",
          "BX_FSETTLE_PID:BrkTime=12", "BX_LOWT_NOOSHOOT_PID:BrakeTime=48",
          "GC_NOOSHOOT_PID:NearTd=51", "GC_NOOSHOOT_PID:BrakeTime=52",
          "GC_NOOSHOOT_PID:BrkTime=53"}},
        {2,
         {{"FastSettlePID.NearKp", "41"},
          {"FastSettlePID.NearTi", "42"},
          {"FastSettlePID.NearTd", "43"},
          {"FastSettlePID.RampKp", "44"},
          {"FastSettlePID.RampTi", "45"},
          {"FastSettlePID.RampTd", "46"},
          {"FastSettlePID.MaxIe", "47"},
          {"FastSettlePID.BrakeTime", "12"},
          {"LTNoOvershootPID.BrakeTime", "48"},
          {"NoOvershootPID.BrakeTime", "20"},
          {"LTFastSettlePID.NearTi", "50"}},
         {"FSETTLE_PID:NearKp=11", "FSETTLE_PID:BrakeTime=13", "LOWT_FSETTLE_PID:NearTi=21",
          "LOWT_FSETTLE_PID:BrakeTime=22", "NOOSHOOT_PID:RampKp=31", "NOOSHOOT_PID:MaxIE=32",
          "GC_NOOSHOOT_PID:NearTd=51", "GC_NOOSHOOT_PID:BrakeTime=52",
          "GC_NOOSHOOT_PID:BrkTime=53"}},
        {3,
         {{"NoOvershootPID.NearTd", "51"},
          {"NoOvershootPID.BrakeTime", "52"},
          {"FastSettlePID.BrakeTime", "10"},
          {"FastSettlePID.NearKp", "5"}},
         {"FSETTLE_PID:NearKp=11", "FSETTLE_PID:BrakeTime=13", "LOWT_FSETTLE_PID:NearTi=21",
          "LOWT_FSETTLE_PID:BrakeTime=22", "NOOSHOOT_PID:RampKp=31", "NOOSHOOT_PID:MaxIE=32",
          "BX_FSETTLE_PID:NearKp=41", "BX_FSETTLE_PID:NearTi=42", "BX_FSETTLE_PID:NearTd=43",
          "BX_FSETTLE_PID:RampKp=44", "BX_FSETTLE_PID:RampTi=45", "BX_FSETTLE_PID:RampTd=46",
          "BX_FSETTLE_PID:MaxIE=47", "BX_FSETTLE_PID:BrkTime=12",
          "BX_LOWT_NOOSHOOT_PID:BrakeTime=48", "GC_NOOSHOOT_PID:BrkTime=53"}},
    };
    for (const Case& c : cases) {
        ClearReports();
        // The record set is reset each round, so fields a platform leaves unread show its
        // defaults, not the previous platform's values.
        cal = TCalibrationRecords();
        LoadCoilCalibration(Env(AllLive, static_cast<Platform>(c.platform)),
                            settings.Calibration.CoilFile, settings, cal);
        for (const auto& [field, value] : c.fields)
            EXPECT_EQ(Field("CoilCalibration." + field), value)
                << "platform " << c.platform << " " << field;
        std::vector<std::string> expected;
        for (const std::string& line : c.leftovers)
            expected.push_back("VSMCOIL-C1.CFG Misspelled or duplicate key in line: " + line);
        EXPECT_EQ(StatusTexts(), expected) << "platform " << c.platform;
    }
}

// FITTED in any letter case marks the correction as fitted. n() is then -1 instead of a point
// count, and nothing is reported.
TEST_F(CalibrationTest, Coil_FittedAmplitudeCalibration_InAnyCase) {
    for (const std::string value : {"FITTED", "fitted", "Fitted"}) {
        Write(settings.Calibration.CoilFile, "AMPLITUDE CALIBRATION=" + value + "\n");
        TCalibrationRecords fresh;
        LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, fresh);
        EXPECT_TRUE(fresh.Coil.AmplitudeCorrection.Fitted()) << value;
        EXPECT_EQ(fresh.Coil.AmplitudeCorrection.n(), -1);
    }
    EXPECT_THAT(StatusTexts(), IsEmpty());
}

TEST_F(CalibrationTest, Coil_AmplitudeCurve_InterpolatesTheFileTable) {
    // Evenly spaced points of 1 + a^2 / 100 give the parabola itself.
    Write(settings.Calibration.CoilFile, "[CALIBRATION]\nAMPLITUDE=0,1,2,1.04,4,1.16\n");
    LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, cal);
    double b = 0;
    // Interpret returns 0 on success and writes the factor into b.
    EXPECT_EQ(cal.Coil.AmplitudeCorrection.Interpret(3, b), 0);
    EXPECT_NEAR(b, 1.09, 1e-12);
    EXPECT_EQ(cal.Coil.AmplitudeCorrection.Interpret(2, b), 0);
    EXPECT_EQ(b, 1.04);
}

// A table that fails is the default flat curve, never the points read before
// the fault.
TEST_F(CalibrationTest, Coil_IllegalAmplitudeTable_IsTheDefaultCurve) {
    // The tables fail in three ways: a non-number in the third pair, an odd count of numbers, and
    // a repeated amplitude of 2. In each case the load still returns 0, n() is 2, and the factor
    // is 1 at every amplitude checked, including 0.5 and 2, which the tables had listed with other
    // factors.
    for (const char* table : {"0,1,0.5,1.0004,1,x,2,1.1", "0,1,2", "0,1,2,1.1,2,1.2"}) {
        Write(settings.Calibration.CoilFile, std::string("AMPLITUDE CALIBRATION=") + table + "\n");
        TCalibrationRecords fresh;
        EXPECT_EQ(LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, fresh),
                  0)
            << table;
        EXPECT_EQ(fresh.Coil.AmplitudeCorrection.n(), 2) << table;
        for (double a : {0.0, 0.5, 2.0, 50.0}) {
            double b = 0;
            EXPECT_EQ(fresh.Coil.AmplitudeCorrection.Interpret(a, b), 0) << table;
            EXPECT_EQ(b, 1) << table << " at " << a;
        }
    }
}

// A bad amplitude table costs no error return, but it gives two status texts. The first names the
// bare file and the raw table, and also goes to a message box. The second mentions the count of 3
// numbers and goes to the status line only.
TEST_F(CalibrationTest, Coil_IllegalAmplitudeTable_IsReportedButNotAnError) {
    Write(settings.Calibration.CoilFile, "AMPLITUDE CALIBRATION=0,1,2\n");
    EXPECT_EQ(LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, cal), 0);
    const auto texts = StatusTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "VSMCOIL-C1.CFG Illegal Coil calibration table: 0,1,2");
    EXPECT_THAT(texts[1], HasSubstr("3 numbers"));
    EXPECT_THAT(BoxTexts(), ElementsAre("VSMCOIL-C1.CFG Illegal Coil calibration table: 0,1,2"));
}

// With both X and Y factors the set is two-axis, so ANGLE SENSE and the four KORR tables are read.
// Each table keeps its raw text, and its n counts (value, factor) pairs: four numbers give 2, two
// give 1, six give 3. An empty KORRTHETA2 is accepted with n at 0, and interpreting it returns -1
// instead of a factor.
TEST_F(CalibrationTest, Coil_TwoAxisCorrectionTables) {
    Write(settings.Calibration.CoilFile, R"(SYSTEM CALIBRATION X=7100
SYSTEM CALIBRATION Y=7200
ANGLE SENSE=1
KORRM1=0,1.01,10,1.02
KORRTHETA1=0,0.5
KORRM2=0,0.99,10,0.98,20,0.97
KORRTHETA2=
)");
    EXPECT_EQ(LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, cal), 0);
    EXPECT_EQ(settings.SystemData.TwoAxis, 1);
    ExpectFields({
        {"CoilCalibration.AngleSense", "1"},
        {"CoilCalibration.korrCalM1", "0,1.01,10,1.02"},
        {"CoilCalibration.korrCalTheta1", "0,0.5"},
        {"CoilCalibration.korrCalM2", "0,0.99,10,0.98,20,0.97"},
        {"CoilCalibration.korrCalTheta2", ""},
        {"CoilCalibration.korrM1.n", "2"},
        {"CoilCalibration.korrTheta1.n", "1"},
        {"CoilCalibration.korrM2.n", "3"},
        {"CoilCalibration.korrTheta2.n", "0"},
    });
    double b = 0;
    EXPECT_EQ(cal.Coil.korrM1.Interpret(0, b), 0);
    EXPECT_EQ(b, 1.01);
    EXPECT_EQ(cal.Coil.korrTheta1.Interpret(0, b), 0);
    EXPECT_EQ(b, 0.5);
    EXPECT_EQ(cal.Coil.korrTheta2.Interpret(0, b), -1);
    EXPECT_THAT(StatusTexts(), IsEmpty());
}

// Unlike a bad amplitude table, a bad correction table makes the load return non-zero. KORRM2 is
// left with no points instead of the pairs before the x. KORRM1, on a later line, is still read
// with 2 pairs, so reading goes on past the fault. The second status text names the key; only the
// first goes to a box.
TEST_F(CalibrationTest, Coil_IllegalCorrectionTable_FailsTheLoad) {
    Write(settings.Calibration.CoilFile,
          "SYSTEM CALIBRATION X=7100\nSYSTEM CALIBRATION Y=7200\nKORRM2=0,1,5,2,x,2\n"
          "KORRM1=0,1,1,2\n");
    EXPECT_NE(LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, cal), 0);
    EXPECT_EQ(cal.Coil.korrM2.n(), 0) << "no half-read correction stays in use";
    EXPECT_EQ(cal.Coil.korrM1.n(), 2);
    const auto texts = StatusTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "VSMCOIL-C1.CFG Illegal Coil corrrection table: 0,1,5,2,x,2");
    EXPECT_THAT(texts[1], HasSubstr("KORRM2"));
    EXPECT_THAT(BoxTexts(),
                ElementsAre("VSMCOIL-C1.CFG Illegal Coil corrrection table: 0,1,5,2,x,2"));
}

// Without X and Y factors the set is single-axis, so ANGLE SENSE and KORRM1 go unread. Each is
// reported as a leftover, and the load still returns 0.
TEST_F(CalibrationTest, Coil_SingleAxis_LeavesTheCorrectionKeysUnread) {
    Write(settings.Calibration.CoilFile, "ANGLE SENSE=1\nKORRM1=0,1\n");
    EXPECT_EQ(LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, cal), 0);
    EXPECT_THAT(StatusTexts(),
                ElementsAre("VSMCOIL-C1.CFG Misspelled or duplicate key in line: ANGLE SENSE=1",
                            "VSMCOIL-C1.CFG Misspelled or duplicate key in line: KORRM1=0,1"));
}

// Shrinkage outside its range becomes 0 without a report: -1, 100.5 and 150 all give 0, while 100
// is kept, so the upper bound of 100 is inclusive.
TEST_F(CalibrationTest, Coil_ShrinkageOutsideItsRange_BecomesZero) {
    for (const std::string value : {"-1", "100.5", "150"}) {
        Write(settings.Calibration.CoilFile, "SHRINKAGE COEFF=" + value + "\n");
        TCalibrationRecords fresh;
        LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, fresh);
        EXPECT_EQ(fresh.Coil.Shrinkage, 0) << value;
    }
    Write(settings.Calibration.CoilFile, "SHRINKAGE COEFF=100\n");
    LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, cal);
    EXPECT_EQ(cal.Coil.Shrinkage, 100);
}

// A value that is not a number is ignored and reported, and the field keeps its default:
// CoilCenter 40.1 and UserTempIx 25. "2x" counts as illegal, so digits followed by other text are
// not accepted. The reports are expected with USERTEMP IX first, the reverse of the file's line
// order.
TEST_F(CalibrationTest, Coil_BadValue_KeepsTheDefaultAndIsReported) {
    Write(settings.Calibration.CoilFile, "COIL CENTER=forty\nUSERTEMP IX=2x\n");
    LoadCoilCalibration(Env(AllLive), settings.Calibration.CoilFile, settings, cal);
    EXPECT_EQ(cal.Coil.CoilCenter, 40.1);
    EXPECT_EQ(cal.Coil.UserTempIx, 25);
    EXPECT_THAT(StatusTexts(),
                ElementsAre("VSMCOIL-C1.CFG Illegal number, value ignored: USERTEMP IX=2x",
                            "VSMCOIL-C1.CFG Illegal number, value ignored: COIL CENTER=forty"));
}

}  // namespace
}  // namespace vsm::test
