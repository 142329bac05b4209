/*
 * Checks the text of the measurement data files: header lines compared line by line with golden
 * fixtures for each platform and axis setup, the raw-file header, the twelve-hour open-time line,
 * and the fields of one data line. Data-line tests build a measured window with Measured(), format
 * it through FormatDataLine with a fake readings source, and find fields by column name through
 * DataColumnNames, so the column list and the line must stay aligned. Comment text is checked to
 * lose the commas, quotes and line breaks that would otherwise shift columns.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>

#include "MeasureTestSupport.h"
#include "measure/DataFileFormat.h"

namespace vsm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Reads a fixture under MEASURE_FIXTURES, one entry per line with the line break removed; a
// missing file yields an empty vector, so the comparison fails instead of crashing.
std::vector<std::string> GoldenLines(const std::string& name) {
    std::ifstream in(std::string(MEASURE_FIXTURES) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Returns fixed, distinct readings so each column shows which source it came from, and records the
// arguments of MapValues so tests can check whether and how it was called.
struct FakeReadings : IDataLineReadings {
    double MotorCurrent() override { return 0.25; }
    double MotorTemperature() override { return 31.5; }
    double MotorHeatsinkTemperature() override { return 40; }
    double MotorBoardTemperature() override { return 45; }
    void MapValues(bool interactive, std::uint32_t mask,
                   std::array<std::string, 30>& fields) override {
        ++mapCalls;
        lastInteractive = interactive;
        lastMask = mask;
        // Every slot is filled as m1, m2 and so on; slot 1 is then replaced so the map columns
        // also carry a comma that must not split the field.
        for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = "m" + std::to_string(i + 1);
        fields[1] = "'a,b'";  // a text channel holding a comma
    }
    int mapCalls = 0;
    bool lastInteractive = false;
    std::uint32_t lastMask = 0;
};

// The fifteen values fill the module fields in declaration order; the four oven texts start empty
// and are set only when an oven is present.
THeaderModules Modules(bool oven) {
    THeaderModules m{"Motor Module", "HW 1.2", "M0042", "SW 3.4", "VSM Module", "HW 2.0", "V0815",
                     "SW 5.6",       "P0007",  oven,    "",       "",           "",       "",
                     "C0099"};
    if (oven) {
        m.ovenName = "Oven Module";
        m.ovenHwVersion = "HW 0.9";
        m.ovenSerial = "O0001";
        m.ovenSwVersion = "SW 1.1";
    }
    return m;
}

TSampleDescription Sample() {
    TSampleDescription s;
    s.sTitle = "Nickel sphere";
    s.sMaterial = "Ni";
    s.sComment = "reference, 99.9 %";
    s.sMass = "12.5";
    s.sVolume = "0.3";
    s.sMolWt = "58.69";
    s.sSize = "3 \xC2\xB5m";
    s.sShape = "sphere";
    return s;
}

// tm_year counts from 1900 and tm_mon from zero, so this is 15 March 2018 at 9:41, printed as
// 03/15/2018,9:41 am.
std::tm MarchMorning() {
    std::tm t{};
    t.tm_year = 2018 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 9;
    t.tm_min = 41;
    return t;
}

// One header variant: the golden file to compare against and the platform, axis mode, moment
// units, diagnostic flag and oven presence that should produce it.
struct HeaderCase {
    const char* golden;
    Platform platform;
    double twoAxis;
    int units;
    int showDiag;
    bool oven;
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, LineByLine) {
    const HeaderCase& c = GetParam();
    TSystemData sys;
    sys.TwoAxis = c.twoAxis;
    sys.uu_units = c.units;
    sys.ShowDiag = c.showDiag;
    // Map slots with different first values and descriptions, one of them empty, exercise how
    // mapped channels are named in the header; the Glacient case runs with mapping turned off.
    sys.DataMapping[0] = true;
    sys.DataMap[0][2] = {5, 0x2000, 1, 7, "Stage temp"};
    sys.DataMap[0][3] = {0, 0x2000, 2, 7, "off"};
    sys.DataMap[0][4] = {3, 0x2000, 3, 7, ""};
    if (c.platform == Platform::Glacient) sys.DataMapping[0] = false;
    const TDataFileHeaderInputs in{c.platform,      sys,    "Release 2.3.1 Build 7",
                                   Modules(c.oven), 1234.5, MarchMorning()};
    // ElementsAreArray reports the first line that differs, which makes a golden mismatch easy to
    // locate.
    EXPECT_THAT(DataFileHeaderLines(in, Sample()), ElementsAreArray(GoldenLines(c.golden)));
}

INSTANTIATE_TEST_SUITE_P(
    PlatformsAndAxes, HeaderTest,
    ::testing::Values(
        HeaderCase{"header-cryx-one-axis.golden", Platform::Cryx, 0, 0, 0, false},
        HeaderCase{"header-cryx-two-axis-diag.golden", Platform::Cryx, 1, 1, 1, false},
        HeaderCase{"header-benchex-one-axis-oven.golden", Platform::Benchex, 0, 0, 0, true},
        HeaderCase{"header-glacient-two-axis.golden", Platform::Glacient, 1, 1, 0, false}));

// The raw header takes its title from the separate title argument, not from the sample, prints the
// 99.25 time stamp with three decimals as 99.250, and shows moment units 0 for default system
// data.
TEST(RawHeaderTest, LineByLine) {
    TSystemData sys;
    const TDataFileHeaderInputs in{Platform::Benchex, sys,   "Release 2.3.1 Build 7",
                                   Modules(true),     99.25, MarchMorning()};
    EXPECT_THAT(
        RawFileHeaderLines(in, "Control title", Sample()),
        ElementsAre("[Header]", "; VSM Raw Data File (default extension .raw)",
                    "; Waveforms and comments of the data file of this name", "TITLE,Control title",
                    "FILEOPENTIME,99.250,03/15/2018,9:41 am", "ZEDOD,VSM,2.0,3.0",
                    "INFO,Benchex VSM Option Release 2.3.1 Build 7,APPNAME",
                    "INFO,C0099,COIL_SERIAL_NUMBER", "INFO,0,MOMENT_UNITS",
                    "INFO,Ni,SAMPLE_MATERIAL", "INFO,reference, 99.9 %,SAMPLE_COMMENT",
                    "INFO,12.5,SAMPLE_MASS", "INFO,0.3,SAMPLE_VOLUME",
                    "INFO,58.69,SAMPLE_MOLECULAR_WEIGHT", "INFO,3 \xC2\xB5m,SAMPLE_SIZE",
                    "INFO,sphere,SAMPLE_SHAPE", "DATATYPE,COMMENT,1", "DATATYPE,TIME,2",
                    "STARTUPAXIS,X,2", "STARTUPAXIS,Y1,3", "[Data]",
                    "Comment,Time (sec),Bin,Signal (mV),Signal Ch2 (mV),Amplitude (mm)"));
}

// Hours 0 and 12 both print as 12, with am before noon and pm from 12 onward; minutes keep two
// digits while the hour is not padded.
TEST(FileOpenLineTest, TwelveHourClock) {
    struct Case {
        int hour, minute;
        const char* expected;
    } cases[] = {
        {9, 41, "FILEOPENTIME,5.000,03/15/2018,9:41 am"},
        {0, 5, "FILEOPENTIME,5.000,03/15/2018,12:05 am"},
        {12, 0, "FILEOPENTIME,5.000,03/15/2018,12:00 pm"},
        {23, 59, "FILEOPENTIME,5.000,03/15/2018,11:59 pm"},
    };
    for (const auto& c : cases) {
        std::tm t = MarchMorning();
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        EXPECT_EQ(FileOpenLine(5, t), c.expected);
    }
}

// A measured window with its results as the moment computation leaves them.
TVsmMeasurement Measured() {
    // Results are set to round numbers so each formatted column can be traced back; fMeasureStatus
    // 3 appears as Measure Status.
    TVsmMeasurement m = ChainWindow();
    m.fMeasureData.fGain = 2;
    // The temperature span 10 to 10.2 gives the System Temp. of 10.1, which formatting also stores
    // in fSysTemperature.
    m.fMeasureData.fMinTemperature = 10;
    m.fMeasureData.fMaxTemperature = 10.2;
    m.fMeasureData.fMinField = 9990;
    m.fMeasureData.fMaxField = 10010;
    m.fMeasureData.fForce = 0.5;
    TMeasurementResults& r = m.fMeasureResults;
    r.fValid = true;
    r.fMoment = 0.125;
    r.fMStdErr = 0.001;
    r.fMomentQ = -0.5;
    r.fMomentRawRI = {0.25, 0.75};
    r.fMoment_ch2 = 0.0625;
    r.fMStdErr_ch2 = 0.002;
    r.fMomentQ_ch2 = 1;
    r.fMomentRawRI_ch2 = {2, 3};
    r.fMxCorr = r.fMyCorr = r.fMparallel = r.fMperpend = 0.5;
    r.fMparallelCorr = r.fMperpendCorr = 0.5;
    r.fMeasureStatus = 3;
    return m;
}

class DataLineTest : public ::testing::Test {
  protected:
    // Formats with the fixture's current platform, system data and simulation flag, so tests
    // change those members before calling it.
    std::string Line(TVsmMeasurement& m) {
        return FormatDataLine(m, {platform, sys, canSimulated}, readings);
    }
    // The field under column `name` (after the comment).
    std::string Field(const std::string& line, const std::string& name) {
        // Field 0 of a line is the comment, so the index found in DataColumnNames is shifted by
        // one; an unknown column fails the test and returns a marker instead of reading past the
        // end.
        const auto names = DataColumnNames(platform, sys);
        const auto it = std::find(names.begin(), names.end(), name);
        EXPECT_NE(it, names.end()) << name;
        const auto fields = Fields(line);
        const auto index = static_cast<std::size_t>(it - names.begin()) + 1;
        return index < fields.size() ? fields[index] : "<missing>";
    }

    Platform platform = Platform::Cryx;
    TSystemData sys;
    bool canSimulated = false;
    FakeReadings readings;
};

// Counts include the comment field: Cryx has 64 fields one-axis and 78 two-axis, Benchex and
// Glacient 52 one-axis, Benchex 66 two-axis; the simulation flag and measurement type never change
// the count.
TEST_F(DataLineTest, FieldCountsMatchTheColumnLine) {
    struct Case {
        Platform platform;
        double twoAxis;
        bool canSimulated;
        std::size_t fields;
    } cases[] = {
        {Platform::Cryx, 0, false, 64},     {Platform::Benchex, 0, false, 52},
        {Platform::Glacient, 0, false, 52}, {Platform::Benchex, 0, true, 52},
        {Platform::Glacient, 0, true, 52},  {Platform::Cryx, 1, false, 78},
        {Platform::Benchex, 1, true, 66},
    };
    for (const auto& c : cases) {
        for (int type : {MeasureType::Moment, MeasureType::Touchdown, MeasureType::Scan}) {
            SCOPED_TRACE(testing::Message()
                         << PlatformKindNumber(c.platform) << " two-axis " << c.twoAxis << " sim "
                         << c.canSimulated << " type " << type);
            platform = c.platform;
            sys.TwoAxis = c.twoAxis;
            canSimulated = c.canSimulated;
            // The column list and the formatted line are held to the same count, so the two cannot
            // drift apart; the comment with a comma and quotes must not add a field.
            EXPECT_EQ(DataColumnNames(platform, sys).size() + 1, c.fields);
            TVsmMeasurement m = Measured();
            m.fMeasureSetup.fMeasureType = type;
            m.fMeasureResults.fComment = "a, \"quoted\" comment";
            EXPECT_EQ(Fields(Line(m)).size(), c.fields);
        }
    }
}

TEST_F(DataLineTest, OneAxisValues) {
    // emu_to_uu scales every moment column: 0.125 becomes 0.000125 and the 0.001 error becomes
    // 1E-6, which switches to exponent form.
    sys.emu_to_uu = 0.001;
    TVsmMeasurement m = Measured();
    m.fMeasureResults.fComment = "first, \"best\"";
    const std::string line = Line(m);
    // The comma and each quote become a space, which keeps the comment a single field.
    EXPECT_EQ(Fields(line)[0], "first   best ");
    EXPECT_EQ(Field(line, "Time Stamp (sec)"), "1234.5");
    EXPECT_EQ(Field(line, "Moment (emu)"), "0.000125");
    EXPECT_EQ(Field(line, "M. Std. Err. (emu)"), "1E-6");  // below 0.00001
    EXPECT_EQ(Field(line, "Transport Action"), "1");
    EXPECT_EQ(Field(line, "Averaging Time (sec)"), "1");
    EXPECT_EQ(Field(line, "Frequency (Hz)"), "40");
    EXPECT_EQ(Field(line, "Peak Amplitude (mm)"), "1.99248588451713");
    EXPECT_EQ(Field(line, "Center Position (mm)"), "35.5");
    EXPECT_EQ(Field(line, "Coil Signal' (mV)"), "2");
    EXPECT_EQ(Field(line, "Coil Signal\" (mV)"), "-0.1");
    EXPECT_EQ(Field(line, "Range (mV)"), "2.5");
    EXPECT_EQ(Field(line, "M. Quad. Signal (emu)"), "-0.0005");
    // The raw columns take fMomentRawRI {0.25, 0.75} scaled by 0.001: the primed column uses the
    // second part, the double-primed one the first part negated.
    EXPECT_EQ(Field(line, "M. Raw' (emu)"), "0.00075");
    EXPECT_EQ(Field(line, "M. Raw\" (emu)"), "-0.00025");
    EXPECT_EQ(Field(line, "Mass (grams)"), "50.9858106488964");
    EXPECT_EQ(Field(line, "Pressure (Torr)"), "0.01");
    EXPECT_EQ(Field(line, "Measure Status (code)"), "3");
    EXPECT_EQ(Field(line, "Measure Count"), "40");
    EXPECT_EQ(Field(line, "System Temp. (K)"), "10.1");
    EXPECT_EQ(Field(line, "Temp. Status (code)"), "1");
    EXPECT_EQ(Field(line, "Field Status (code)"), "3");
    EXPECT_EQ(Field(line, "Motor Current (amps)"), "0.25");
    EXPECT_EQ(Field(line, "Motor Heatsink Temp. (C)"), "31.5");
    // Controller items not read are empty.
    EXPECT_EQ(Field(line, "Bridge 1 Resistance (ohms)"), "");
    EXPECT_EQ(m.fMeasureResults.fSysTemperature, 10.1);
}

TEST_F(DataLineTest, PlatformOneColumnsAreReadingMeans) {
    TVsmMeasurement m = Measured();
    // Each column is the mean of the two readings, 100 and 200 giving 150; where only one reading
    // is present, as for item 29, that reading is used alone.
    m.fMeasureData.fCryxFields1[3] = 100;  // item 2: system field
    m.fMeasureData.fCryxFields2[3] = 200;
    m.fMeasureData.fCryxFields1[20] = 7;  // item 19: pressure
    m.fMeasureData.fCryxFields2[30] = 2;  // item 29, first reading missing
    std::string line = Line(m);
    EXPECT_EQ(Field(line, "System Field (Oe)"), "150");
    EXPECT_EQ(Field(line, "Pressure ()"), "7");
    EXPECT_EQ(Field(line, "Map 29 ()"), "2");
    EXPECT_EQ(Field(line, "Map 20 ()"), "");

    // With diagnostics on, the layout gains motor current, heatsink and board columns fed from the
    // readings source, while the map column keeps its value.
    sys.ShowDiag = 1;
    line = Line(m);
    EXPECT_EQ(Field(line, "Motor Current (A)"), "0.25");
    EXPECT_EQ(Field(line, "Heatsink (C)"), "40");
    EXPECT_EQ(Field(line, "Board (C)"), "45");
    EXPECT_EQ(Field(line, "Map 29 ()"), "2");
}

TEST_F(DataLineTest, TwoAxisValues) {
    sys.TwoAxis = 1;
    TVsmMeasurement m = Measured();
    // Position readings are averaged as well, 10 and 20 giving 15 degrees; the Y columns come from
    // the _ch2 results, with Raw' 3 and Raw" -2 taken from {2, 3} as in one-axis mode.
    m.fMeasureData.fCryxFields1[FieldIndex::Position] = 10;
    m.fMeasureData.fCryxFields2[FieldIndex::Position] = 20;
    const std::string line = Line(m);
    EXPECT_EQ(Field(line, "Sample Position (deg)"), "15");
    EXPECT_EQ(Field(line, "Moment_X (emu)"), "0.125");
    EXPECT_EQ(Field(line, "M_Y Std. Err. (emu)"), "0.002");
    EXPECT_EQ(Field(line, "Moment_Y (emu)"), "0.0625");
    EXPECT_EQ(Field(line, "Coil Signal Ch.2' (mV)"), "-1");
    EXPECT_EQ(Field(line, "Coil Signal Ch.2\" (mV)"), "-0.05");
    EXPECT_EQ(Field(line, "M_Y Quad. Signal (emu)"), "1");
    EXPECT_EQ(Field(line, "M_Y Raw' (emu)"), "3");
    EXPECT_EQ(Field(line, "M_Y Raw\" (emu)"), "-2");
}

// A touchdown record keeps time, environment, position and housekeeping columns but empties the
// moment and signal columns, and reports Transport Action 2 instead of 1.
TEST_F(DataLineTest, TouchdownRecordFillsOnlyItsColumns) {
    TVsmMeasurement m = Measured();
    m.fMeasureSetup.fMeasureType = MeasureType::Touchdown;
    const std::string line = Line(m);
    for (const char* empty :
         {"Moment (emu)", "M. Std. Err. (emu)", "Averaging Time (sec)", "Frequency (Hz)",
          "Peak Amplitude (mm)", "Coil Signal' (mV)", "Coil Signal\" (mV)", "Range (mV)",
          "M. Quad. Signal (emu)", "M. Raw' (emu)", "Mass (grams)", "Motor Lag (deg)",
          "VSM Status (code)", "Motor Status (code)", "Measure Status (code)"})
        EXPECT_EQ(Field(line, empty), "") << empty;
    for (const char* filled :
         {"Time Stamp (sec)", "Temperature (K)", "Magnetic Field (Oe)", "Transport Action",
          "Center Position (mm)", "Pressure (Torr)", "Min. Temperature (K)", "Max. Field (Oe)",
          "Measure Count", "System Temp. (K)", "Motor Current (amps)"})
        EXPECT_NE(Field(line, filled), "") << filled;
    EXPECT_EQ(Field(line, "Transport Action"), "2");
}

TEST_F(DataLineTest, StatusErrorEmptiesTheMomentColumns) {
    TVsmMeasurement m = Measured();
    // A rail status of 4 with VSM status 1 shows as VSM status 5 and withholds the moment columns,
    // while setup columns such as frequency are still written.
    m.fMeasureData.fRailStatus = 4;
    m.fMeasureData.fVsmStatus = 1;
    const std::string line = Line(m);
    for (const char* empty : {"Moment (emu)", "M. Std. Err. (emu)", "M. Quad. Signal (emu)",
                              "M. Raw' (emu)", "M. Raw\" (emu)", "Measure Status (code)"})
        EXPECT_EQ(Field(line, empty), "") << empty;
    EXPECT_EQ(Field(line, "VSM Status (code)"), "5");
    EXPECT_EQ(Field(line, "Frequency (Hz)"), "40");
}

// Each no-value marker, whether scalar, complex or integer, must become an empty field, and no
// 99999 may appear anywhere in the line.
TEST_F(DataLineTest, MissingValuesAreEmptyFields) {
    TVsmMeasurement m = Measured();
    m.fMeasureResults.fMStdErr = NO_VALUE;
    m.fMeasureData.fSignal = kNoValueComplex;
    m.fMeasureData.fAmplitude = kNoValueComplex;
    m.fMeasureData.fCount = NO_VALUE_INT;
    m.fMeasureData.fCycles = NO_VALUE_INT;
    m.fMeasureData.fCryxFields1[FieldIndex::Status] = NO_VALUE;
    m.fMeasureData.fCryxFields2[FieldIndex::Status] = NO_VALUE;
    const std::string line = Line(m);
    for (const char* empty : {"M. Std. Err. (emu)", "Coil Signal' (mV)", "Coil Signal\" (mV)",
                              "Peak Amplitude (mm)", "Motor Lag (deg)", "Averaging Time (sec)",
                              "Measure Count", "Temp. Status (code)", "Durafrig Status (code)"})
        EXPECT_EQ(Field(line, empty), "") << empty;
    EXPECT_EQ(line.find("99999"), std::string::npos) << line;
}

// The lag is the angle of the amplitude in degrees within 0 to 360, so -1,-1 gives 225; the first
// case expects 0 although its parts are equal, so an amplitude that small reads as no lag.
TEST_F(DataLineTest, MotorLag) {
    struct Case {
        TComplex amplitude;
        const char* lag;
    } cases[] = {
        {{0.0005, 0.0005}, "0"}, {{0.00005, 1}, "90"}, {{0.00005, -1}, "270"},
        {{1, 1}, "45"},          {{-1, -1}, "225"},    {{-2, 0}, "180"},
    };
    for (const auto& c : cases) {
        TVsmMeasurement m = Measured();
        m.fMeasureData.fAmplitude = c.amplitude;
        EXPECT_EQ(Field(Line(m), "Motor Lag (deg)"), c.lag)
            << c.amplitude.R << " " << c.amplitude.I;
    }
}

// With the second reading missing, 0x1234567 yields temperature 7, field 6, chamber 5 and position
// 4, one hex digit each from the lowest up, and Durafrig 0x23 from the byte above them.
TEST_F(DataLineTest, PlatformOneStatusWord) {
    TVsmMeasurement m = Measured();
    m.fMeasureData.fCryxFields2[FieldIndex::Status] = NO_VALUE;  // the first reading's then
    m.fMeasureData.fCryxFields1[FieldIndex::Status] = 0x1234567;
    Line(m);
    const TMeasurementResults& r = m.fMeasureResults;
    EXPECT_EQ(r.fTempStat, 7);
    EXPECT_EQ(r.fFieldStat, 6);
    EXPECT_EQ(r.fChamberStat, 5);
    EXPECT_EQ(r.fPositionStat, 4);
    EXPECT_EQ(r.fDurafrigStat, 0x23);
}

// On Benchex the map columns come from MapValues, called once with the measurement's interactive
// flag and fVmapFlags as the mask; the existing temperature status is kept and the position and
// compressor status columns stay empty.
TEST_F(DataLineTest, MapValuesOnPlatformsTwoAndThree) {
    platform = Platform::Benchex;
    TVsmMeasurement m = Measured();
    m.fInteractive = false;
    m.fMeasureSetup.fVmapFlags = 0x5;
    m.fMeasureResults.fTempStat = 2;  // the base module's, left as it is
    std::string line = Line(m);
    EXPECT_EQ(readings.mapCalls, 1);
    EXPECT_FALSE(readings.lastInteractive);
    EXPECT_EQ(readings.lastMask, 0x5U);
    EXPECT_EQ(Field(line, "Map 01"), "m1");
    EXPECT_EQ(Field(line, "Map 02"), "'a b'");
    EXPECT_EQ(Field(line, "Map 16"), "m16");
    EXPECT_EQ(Field(line, "Temp. Status (code)"), "2");
    EXPECT_EQ(Field(line, "Position Status (code)"), "");
    EXPECT_EQ(Field(line, "Compressor Status (code)"), "");

    // When simulation is possible the readings source is not queried again and the map columns are
    // empty.
    canSimulated = true;
    line = Line(m);
    EXPECT_EQ(readings.mapCalls, 1);
    EXPECT_EQ(Field(line, "Map 01"), "");
    EXPECT_EQ(Field(line, "Map 16"), "");
}

// CommentField turns commas, double quotes, CR and LF each into one space; CommentLine wraps the
// comment in double quotes, changes inner double quotes to single ones and appends the time text,
// and an empty comment still yields a quoted empty field.
TEST(CommentTextTest, NoColumnShifts) {
    EXPECT_EQ(CommentField("a,b\"c\"\r\nd"), "a b c   d");
    EXPECT_EQ(CommentLine("say \"hi\", twice", "12.345"), "\"say 'hi', twice\",12.345");
    EXPECT_EQ(CommentLine("", "0.000"), "\"\",0.000");
}

}  // namespace
}  // namespace vsm::test
