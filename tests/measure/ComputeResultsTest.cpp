/*
 * Tests ComputeResults, which turns one measurement window in fMeasureData into moments,
 * deviations and comments in fMeasureResults. It also writes back into fMeasureData: the
 * normalized signal, the temperature and field ranges, and force. Most expected numbers come from
 * ChainCalibration() and ChainWindow() in the support header. The fixture gathers system data,
 * calibration, comment state, the user temperature index and a trace sink into a TMomentContext at
 * each call, so a test can change any of them before Compute. ComputeResults returns 0 for a
 * computed window and 1 for an invalid one, and NO_VALUE marks outputs that could not be computed.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "MeasureTestSupport.h"
#include "measure/ComputeResults.h"
#include "measure/DataFileFormat.h"
#include "measure/MomentHelpers.h"

namespace vsm::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ComputeResultsTest : public ::testing::Test {
  protected:
    // Builds the context from the current fixture fields at each call; the callback appends every
    // trace line to trace.
    int Compute(TVsmMeasurement& m) {
        const TMomentContext ctx{system, cal, comments, userTempIndex,
                                 [this](const std::string& line) { trace.push_back(line); }};
        return ComputeResults(m, ctx);
    }

    TSystemData system;
    TCalibrationRecords cal = ChainCalibration();
    TMomentComments comments;
    // Tests set this to 26 to take the user temperature from fCryxFields1/2[26].
    int userTempIndex = 0;
    std::vector<std::string> trace;
};

// Expected values: the factor chain evaluated from its formulas by a separate
// program, for ChainCalibration() and ChainWindow().
TEST_F(ComputeResultsTest, OneAxisFactorChain) {
    TVsmMeasurement m = ChainWindow();
    ASSERT_EQ(Compute(m), 0);
    const TMeasurementResults& r = m.fMeasureResults;
    EXPECT_TRUE(r.fValid);
    EXPECT_NEAR(r.fMomentRawRI.R, 0.072177056925984251, 1e-13);
    EXPECT_NEAR(r.fMomentRawRI.I, 0.16983110118459416, 1e-13);
    EXPECT_NEAR(r.fMomentRI.R, 0.13504280737632191, 1e-13);
    EXPECT_NEAR(r.fMomentRI.I, 0.20984873465810672, 1e-13);
    // With one axis, channel 2 repeats the channel-1 moment.
    EXPECT_EQ(r.fMomentRI_ch2, r.fMomentRI);
    // fMoment is the imaginary part of the corrected moment, and fMomentQ is the negated real
    // part.
    EXPECT_EQ(r.fMoment, r.fMomentRI.I);
    EXPECT_EQ(r.fMomentQ, -r.fMomentRI.R);
    EXPECT_NEAR(r.fMStdDev, 0.030712738600725105, 1e-14);
    // fMStdErr is fMStdDev / sqrt(40), using the window's 40 cycles shown in the trace test:
    // 0.0307127 / 6.3246 = 0.0048561; channel 2 keeps the same ratio.
    EXPECT_NEAR(r.fMStdErr, 0.0048561103579832024, 1e-15);
    // The channel-2 deviation uses the channel-1 factor.
    EXPECT_NEAR(r.fMStdDev_ch2, 0.032288378306394201, 1e-14);
    EXPECT_NEAR(r.fMStdErr_ch2, 0.0051052408700687857, 1e-15);
    // One axis leaves the two-axis fields alone.
    EXPECT_EQ(r.fMxCorr, NO_VALUE);
    EXPECT_EQ(r.fMparallel, NO_VALUE);
}

TEST_F(ComputeResultsTest, TwoAxisFactorChainWithoutAngleTables) {
    // TwoAxis gives channel 2 its own raw and corrected moments instead of a copy.
    system.TwoAxis = 1;
    TVsmMeasurement m = ChainWindow();
    ASSERT_EQ(Compute(m), 0);
    const TMeasurementResults& r = m.fMeasureResults;
    EXPECT_NEAR(r.fMomentRawRI.R, 0.045774173075501828, 1e-13);
    EXPECT_NEAR(r.fMomentRawRI.I, 0.088711016986085342, 1e-13);
    EXPECT_NEAR(r.fMomentRawRI_ch2.R, 0.098579940776466674, 1e-13);
    EXPECT_NEAR(r.fMomentRawRI_ch2.I, 0.25095118538310296, 1e-13);
    EXPECT_NEAR(r.fMoment, 0.10776784950134255, 1e-13);
    EXPECT_NEAR(r.fMomentQ, -0.08129883616351391, 1e-13);
    EXPECT_NEAR(r.fMoment_ch2, 0.31192961981487094, 1e-13);
    EXPECT_NEAR(r.fMomentQ_ch2, -0.18878677858912984, 1e-13);
    // Angle 0 and no tables: the corrected moments are the plain ones.
    EXPECT_EQ(r.fMxCorr, r.fMoment);
    EXPECT_EQ(r.fMyCorr, r.fMoment_ch2);
    EXPECT_EQ(r.fMparallel, r.fMoment);
    EXPECT_EQ(r.fMperpend, r.fMoment_ch2);
    EXPECT_EQ(r.fMparallelCorr, r.fMparallel);
    EXPECT_EQ(r.fMperpendCorr, r.fMperpend);
}

TEST_F(ComputeResultsTest, TwoAxisAngleTables) {
    system.TwoAxis = 1;
    // Each table holds the same value at both ends, so any angle from -10 to 10 reads a constant
    // value.
    ASSERT_EQ(cal.Coil.korrM1.Parse("-10,1.02,10,1.02"), 0);
    ASSERT_EQ(cal.Coil.korrTheta1.Parse("-10,3,10,3"), 0);
    ASSERT_EQ(cal.Coil.korrM2.Parse("-10,0.98,10,0.98"), 0);
    ASSERT_EQ(cal.Coil.korrTheta2.Parse("-10,-2,10,-2"), 0);
    TVsmMeasurement m = ChainWindow();
    ASSERT_EQ(Compute(m), 0);
    const TMeasurementResults& r = m.fMeasureResults;
    EXPECT_NEAR(r.fMparallelCorr, 0.0991295516431282, 1e-13);
    EXPECT_NEAR(r.fMperpendCorr, 0.30088973398177232, 1e-13);
    EXPECT_EQ(r.fMxCorr, r.fMparallelCorr);
    EXPECT_EQ(r.fMyCorr, r.fMperpendCorr);

    // A missing table stops the correction.
    cal.Coil.korrM2 = TTableXY();
    TVsmMeasurement again = ChainWindow();
    ASSERT_EQ(Compute(again), 0);
    EXPECT_EQ(again.fMeasureResults.fMparallelCorr, again.fMeasureResults.fMparallel);
}

TEST_F(ComputeResultsTest, UnitFactorsGiveTheSignalOverAmplitudeAndFrequency) {
    cal = UnitCalibration();
    cal.Coil.MomentCalFactor = 5000;
    TVsmMeasurement m;
    TMeasurementData& d = m.fMeasureData;
    d.fValid = true;
    d.fFrequency = 40;
    d.fCycles = 10;
    d.fSignal = {3e-4, 1.5e-3};
    // Amplitude times frequency is (1.5 + 0.5j) * 40 = 60 + 20j, the divisor in the hand
    // calculation below, and |A| = sqrt(2.5).
    d.fAmplitude = {1.5, 0.5};
    ASSERT_EQ(Compute(m), 0);
    // Im(S1 * MC1 / (A * f)) by hand: (3e-4 + 1.5e-3j) * 5000 / (60 + 20j)
    // = (1.5 + 7.5j) / (60 + 20j) = (90 + 150 + (450 - 30)j) / 4000.
    EXPECT_NEAR(m.fMeasureResults.fMoment, 0.105, 1e-15);
    // -Re = -(90 + 150) / 4000 = -0.06.
    EXPECT_NEAR(m.fMeasureResults.fMomentQ, -0.06, 1e-15);
    // fSignal now holds the amplitude-normalized signal: S1 / (A/|A|).
    const double absA = std::sqrt(2.5);
    EXPECT_NEAR(d.fSignal.R, (3e-4 * 1.5 + 1.5e-3 * 0.5) / absA, 1e-17);
    EXPECT_NEAR(d.fSignal.I, (1.5e-3 * 1.5 - 3e-4 * 0.5) / absA, 1e-17);
}

TEST_F(ComputeResultsTest, SmallAmplitudeUsesTheNominalPhasor) {
    cal = UnitCalibration();
    TVsmMeasurement m;
    TMeasurementData& d = m.fMeasureData;
    d.fValid = true;
    d.fFrequency = 10;
    d.fCycles = 1;
    d.fSignal = {1e-3, 2e-3};
    d.fAmplitude = {0.03, 0.01};
    ASSERT_EQ(Compute(m), 0);
    // The divisor is this fixed phasor, not the measured amplitude times frequency, which would be
    // (0.03 + 0.01j) * 10 = 0.3 + 0.1j.
    const TComplex expected = TComplex{1e-3, 2e-3} / TComplex{0.39836, 0.10352};
    EXPECT_NEAR(m.fMeasureResults.fMoment, expected.I, 1e-15);
    // The signal is not normalized when the nominal phasor is used, unlike the unit-factor case
    // above.
    EXPECT_EQ(d.fSignal, (TComplex{1e-3, 2e-3}));  // stays raw
}

TEST_F(ComputeResultsTest, ZeroMotorInPhasePartGivesNoDeviation) {
    TVsmMeasurement m = ChainWindow();
    // With a zero in-phase amplitude the moment is still computed, but every deviation and error
    // becomes NO_VALUE.
    m.fMeasureData.fAmplitude = {0, 1.9};
    ASSERT_EQ(Compute(m), 0);
    EXPECT_NE(m.fMeasureResults.fMoment, NO_VALUE);
    EXPECT_EQ(m.fMeasureResults.fMStdDev, NO_VALUE);
    EXPECT_EQ(m.fMeasureResults.fMStdErr, NO_VALUE);
    EXPECT_EQ(m.fMeasureResults.fMStdDev_ch2, NO_VALUE);
    EXPECT_EQ(m.fMeasureResults.fMStdErr_ch2, NO_VALUE);
}

// Reports no motor readings and maps no extra values, so the formatted line depends only on the
// measurement.
struct NoReadings : IDataLineReadings {
    double MotorCurrent() override { return NO_VALUE; }
    double MotorTemperature() override { return NO_VALUE; }
    double MotorHeatsinkTemperature() override { return NO_VALUE; }
    double MotorBoardTemperature() override { return NO_VALUE; }
    void MapValues(bool, std::uint32_t, std::array<std::string, 30>&) override {}
};

TEST_F(ComputeResultsTest, ZeroMotorInPhasePartGivesAnEmptyErrorColumn) {
    TVsmMeasurement m = ChainWindow();
    m.fMeasureData.fAmplitude = {0, 1.9};
    ASSERT_EQ(Compute(m), 0);
    NoReadings readings;
    const auto fields = Fields(FormatDataLine(m, {Platform::Cryx, system, false}, readings));
    const auto names = DataColumnNames(Platform::Cryx, system);
    // The line carries one more field than there are column names, and name i lines up with field
    // i + 1, so names[4] is checked against fields[5].
    ASSERT_EQ(fields.size(), names.size() + 1);
    EXPECT_EQ(names[3], "Moment (emu)");
    EXPECT_NE(fields[4], "");
    EXPECT_EQ(names[4], "M. Std. Err. (emu)");
    // The error column is left empty rather than carrying a NO_VALUE number.
    EXPECT_EQ(fields[5], "");
}

TEST_F(ComputeResultsTest, FailedMotorReadGivesNoDeviation) {
    TVsmMeasurement m = ChainWindow();
    // A missing second amplitude reading is enough to suppress the deviations.
    m.fMeasureData.fAmplitude2 = kNoValueComplex;
    ASSERT_EQ(Compute(m), 0);
    EXPECT_EQ(m.fMeasureResults.fMStdDev, NO_VALUE);
    EXPECT_EQ(m.fMeasureResults.fMStdErr, NO_VALUE);
}

TEST_F(ComputeResultsTest, UncomputableMomentsAreNoValue) {
    struct Case {
        const char* what;
        double frequency, imageRatio, imageRRR;
    } cases[] = {
        {"zero frequency", 0, 1.5, 33},  {"missing frequency", NO_VALUE, 1.5, 33},
        {"zero image ratio", 40, 0, 33}, {"zero RRR", 40, 1.5, 0},
        {"negative RRR", 40, 1.5, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The calibration is reset for each case because the previous case changed its image
        // values.
        cal = ChainCalibration();
        cal.Coil.ImageRatio = c.imageRatio;
        cal.Coil.ImageRRR = c.imageRRR;
        TVsmMeasurement m = ChainWindow();
        m.fMeasureData.fFrequency = c.frequency;
        ASSERT_EQ(Compute(m), 0);
        const TMeasurementResults& r = m.fMeasureResults;
        EXPECT_EQ(r.fMoment, NO_VALUE);
        EXPECT_EQ(r.fMomentQ, NO_VALUE);
        EXPECT_EQ(r.fMomentRI, kNoValueComplex);
        // Moments depending on the broken input become NO_VALUE, and the other outputs must be
        // either NO_VALUE or finite, never NaN or infinity.
        for (double v : {r.fMStdDev, r.fMStdErr, r.fMoment_ch2, r.fMStdDev_ch2})
            EXPECT_TRUE(v == NO_VALUE || std::isfinite(v));
    }
}

TEST_F(ComputeResultsTest, InvalidWindowChangesNothing) {
    TVsmMeasurement m = ChainWindow();
    m.fMeasureData.fValid = false;
    comments.PendingTouchdown = 12.5;
    // An invalid window returns 1 and leaves the results, the raw signal and the pending touchdown
    // as they were.
    EXPECT_EQ(Compute(m), 1);
    EXPECT_EQ(m.fMeasureResults.fMoment, NO_VALUE);
    EXPECT_EQ(m.fMeasureData.fSignal, (TComplex{1e-4, 2e-3}));
    EXPECT_EQ(comments.PendingTouchdown.load(), 12.5);
}

TEST_F(ComputeResultsTest, NoCyclesKeepsThePreviousErrors) {
    TVsmMeasurement m = ChainWindow();
    m.fMeasureResults.fMStdErr = 7;
    m.fMeasureResults.fMStdErr_ch2 = 8;
    m.fMeasureData.fCycles = 0;
    ASSERT_EQ(Compute(m), 0);
    // With zero cycles the results are marked invalid, yet the moment is still computed and the
    // earlier errors survive.
    EXPECT_FALSE(m.fMeasureResults.fValid);
    EXPECT_NE(m.fMeasureResults.fMoment, NO_VALUE);
    EXPECT_EQ(m.fMeasureResults.fMStdErr, 7);
    EXPECT_EQ(m.fMeasureResults.fMStdErr_ch2, 8);
}

TEST_F(ComputeResultsTest, OffsetAndTouchdownComments) {
    struct Case {
        const char* what;
        int offsetFlag;
        double offset, touchdown;
        std::string before, expected;
    } cases[] = {
        {"touchdown alone", 0, 35, 12.5, "", "touchdown = 12.5 mm"},
        {"offset then touchdown", 1, 35, 12.5, "old", "sample offset = 35 mm touchdown = 12.5 mm"},
        {"offset replaces", 1, 35.25, NO_VALUE, "old", "sample offset = 35.25 mm"},
        {"no offset known", 1, NO_VALUE, NO_VALUE, "", ""},
        {"touchdown after text", 0, 35, 3, "old", "old touchdown = 3 mm"},
    };
    // The rows show the rules: a known offset with the flag set replaces the old comment, a
    // touchdown is appended with a space after any text, and a missing offset changes nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cal.Coil.SampleOffset = c.offset;
        comments.SampleOffsetComment = c.offsetFlag;
        comments.PendingTouchdown = c.touchdown;
        TVsmMeasurement m = ChainWindow();
        m.fMeasureResults.fComment = c.before;
        ASSERT_EQ(Compute(m), 0);
        EXPECT_EQ(m.fMeasureResults.fComment, c.expected);
        // The pending touchdown is consumed in every case, even when there was none.
        EXPECT_EQ(comments.PendingTouchdown.load(), NO_VALUE);
        if (c.offsetFlag == 1 && c.offset != NO_VALUE) {
            // The offset flag is cleared only once an offset has actually been written.
            EXPECT_EQ(comments.SampleOffsetComment.load(), 0);
        }
    }
}

TEST_F(ComputeResultsTest, RangesForceAndUserTemperature) {
    userTempIndex = 26;  // data item 25
    TVsmMeasurement m = ChainWindow();
    m.fMeasureData.fCryxFields1[26] = 9.5;  // the second reading has none
    ASSERT_EQ(Compute(m), 0);
    const TMeasurementData& d = m.fMeasureData;
    EXPECT_EQ(d.fMinTemperature, 9.5);
    EXPECT_EQ(d.fMaxTemperature, 10.2);
    EXPECT_EQ(d.fMinField, 9990);
    EXPECT_EQ(d.fMaxField, 10010);
    EXPECT_EQ(d.fForce, 0.5);
    EXPECT_EQ(d.fForcePP, 1.25);
}

TEST_F(ComputeResultsTest, UserTemperatureFeedsTheShrinkage) {
    TVsmMeasurement plain = ChainWindow();
    ASSERT_EQ(Compute(plain), 0);
    userTempIndex = 26;
    TVsmMeasurement user = ChainWindow();
    user.fMeasureData.fCryxFields1[26] = 300;
    user.fMeasureData.fCryxFields2[26] = 300;
    ASSERT_EQ(Compute(user), 0);
    // At 300 K the coil set has no shrinkage left.
    EXPECT_NEAR(user.fMeasureResults.fMoment * ShrinkageFactor(1, 10.1).R,
                plain.fMeasureResults.fMoment, 1e-13);
}

TEST_F(ComputeResultsTest, PhasorTrace) {
    TVsmMeasurement m = ChainWindow();
    ASSERT_EQ(Compute(m), 0);
    EXPECT_THAT(trace, IsEmpty());  // DebugMode off

    system.DebugMode = 1;
    // A fresh window is needed because the previous Compute rewrote fSignal and other fields of m.
    m = ChainWindow();
    ASSERT_EQ(Compute(m), 0);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "1234.500    Phasor, Raw Signal, 0.0001, 0.002");
    EXPECT_THAT(trace, testing::Contains("1234.500    Phasor, Cycles,Actual, 40, 40"));
    // One-axis traces carry no channel-2 lines.
    for (const auto& line : trace) EXPECT_THAT(line, testing::Not(HasSubstr("ch2")));

    trace.clear();
    system.TwoAxis = 1;
    m = ChainWindow();
    ASSERT_EQ(Compute(m), 0);
    // Two axes add the channel-2 signal and the parallel and perpendicular moments, also at four
    // significant digits.
    EXPECT_THAT(trace, testing::Contains("1234.500    Phasor, Raw Signal ch2, 5e-05, -0.001"));
    EXPECT_THAT(trace, testing::Contains(HasSubstr("Phasor, Mpara,Mperp, 0.1078, 0.3119")));
}

TEST(PhasorTraceLineTest, FourSignificantDigits) {
    // 1.234567 becomes 1.235 and -123456.7 becomes -1.235e+05, as printf %.4g would print them,
    // with four spaces after the time stamp.
    EXPECT_EQ(PhasorTraceLine("1.000", "Board", 1.234567, -123456.7),
              "1.000    Phasor, Board, 1.235, -1.235e+05");
}

}  // namespace
}  // namespace vsm::test
