// The pure pieces of an acquisition: readings count, checks, the raw block,
// the frequency scan, the heat watchdog, the status repeat hold and the
// lock-in trace file.

#include <gtest/gtest.h>

#include <cstring>

#include "measure/AcquisitionChecks.h"
#include "measure/FrequencyScan.h"
#include "measure/MotorHeatWatchdog.h"
#include "measure/RawResultBlock.h"
#include "measure/StatusPoster.h"
#include "measure/TraceLockin.h"
#include "platform/StatusSink.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

// The readings are the two arguments' product made whole, kept between 2 and 65535, with 0 for a
// first argument of 0 or less: 40 × 0.01 = 0.4 becomes 2, 40 × 2000 = 80000 becomes 65535, and
// 33.3 × 1 gives 33.
TEST(ReadingsCount, RoundsAndLimits) {
    EXPECT_EQ(ReadingsCount(40, 1), 40);
    EXPECT_EQ(ReadingsCount(40, 0.01), 2);  // below 2
    EXPECT_EQ(ReadingsCount(40, 2000), 65535);
    EXPECT_EQ(ReadingsCount(33.3, 1), 33);
    EXPECT_EQ(ReadingsCount(0, 1), 0);
    EXPECT_EQ(ReadingsCount(-5, 1), 0);
}

TEST(FoldAdcCount, AboveTheMiddleIsANegativeReading) {
    // 65000 lies above the middle 32768 and folds back from the top: 65535 − 65000 + 1 = 536.
    // Counts below the middle pass through unchanged.
    EXPECT_EQ(FoldAdcCount(65000, 32768, 65535), 536);
    EXPECT_EQ(FoldAdcCount(1000, 32768, 65535), 1000);
}

TEST(AmplitudeDiscrepancy, AbsoluteBelowThreeTenthsRelativeAbove) {
    // Near 0.2 mm, a difference of 0.07 mm is reported but 0.05 mm is not; at 2 mm, a 15%
    // difference passes but a 25% one is reported.
    EXPECT_EQ(AmplitudeDiscrepancy(0.2, 0.27).value_or(""),
              "amplitude discrepancy, Motor = 0.2mm, Lockin = 0.27mm");
    EXPECT_FALSE(AmplitudeDiscrepancy(0.2, 0.25));
    EXPECT_FALSE(AmplitudeDiscrepancy(2.0, 2.3));
    EXPECT_TRUE(AmplitudeDiscrepancy(2.0, 2.5));
    EXPECT_FALSE(AmplitudeDiscrepancy(0, 5));  // the motor reports none
}

TEST(WaveformMismatch, NamesBothCounts) {
    EXPECT_FALSE(WaveformMismatch(128, 128));
    EXPECT_EQ(WaveformMismatch(128, 64).value_or(""),
              "Motor/Vsm waveform point mismatch, Motor = 128, VSM = 64");
}

// Stores a float's four bytes least significant first at offset at, the layout that
// DecodeRawResultBlock reads.
void PutSingle(std::vector<std::uint8_t>& b, std::size_t at, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 4; ++k) b[at + std::size_t(k)] = std::uint8_t(bits >> (8 * k));
}

TEST(RawResultBlock, DividesByThePreampAndScalesTheAdcSignal) {
    // Ten floats fill bytes 0–39, then come a status byte at 40 and a 16-bit cycle count at 41–42,
    // low byte first (0x1234).
    std::vector<std::uint8_t> block(kRawBlockSizeWithCycles);
    const float values[10] = {3, 4, 6, 8, 9, 16, 36, 64, 12, 48};
    for (std::size_t k = 0; k < 10; ++k) PutSingle(block, 4 * k, values[k]);
    block[40] = 0x05;
    block[41] = 0x34, block[42] = 0x12;
    RawBlockScaling s;
    s.preampGain = 2;
    s.preampGain2 = 4;
    s.rangeFactor = 100;
    s.midAdcCounts = 32768;
    s.maxAdcVoltage = 2048;
    s.fluxJumps = true;
    s.timestamp = 12.5;
    TVsmResults r;
    ASSERT_TRUE(DecodeRawResultBlock(block, s, r));
    // Means divide by their channel's gain, 3 / 2 and 8 / 4; squares divide by the gain squared, 9
    // / 4 and 64 / 16, and 48 / 16 gives 3.
    EXPECT_FLOAT_EQ(r.i1mean, 1.5f);
    EXPECT_FLOAT_EQ(r.q2mean, 2.0f);
    EXPECT_FLOAT_EQ(r.i1sqr, 9.0f / 4);
    EXPECT_FLOAT_EQ(r.q2sqr, 64.0f / 16);
    EXPECT_FLOAT_EQ(r.iq2sqr, 3.0f);
    EXPECT_FLOAT_EQ(r.AdcSignal, 500.0f);  // |(3, 4)| × 100, undivided
    // |(6, 8)| = 10, times the range factor 100.
    EXPECT_FLOAT_EQ(r.AdcSignal2, 1000.0f);
    // 16 is midAdcCounts / maxAdcVoltage = 32768 / 2048.
    EXPECT_FLOAT_EQ(r.AdcCount, 500.0f * 16);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.cycles, 0x1234);
    EXPECT_EQ(r.timestamp, 12.5);

    // Without flux jumps the count asked for stands in, and a short block fails.
    s.fluxJumps = false;
    s.count = 40;
    block.resize(kRawBlockSize);
    ASSERT_TRUE(DecodeRawResultBlock(block, s, r));
    EXPECT_EQ(r.cycles, 40);
    block.resize(kRawBlockSize - 1);
    EXPECT_FALSE(DecodeRawResultBlock(block, s, r));
}

// Walks the scan as a measurement loop would, recording the frequency of each measurement; the cap
// of 100 stops a scan that never finishes.
std::vector<double> Visit(FrequencyScan scan) {
    std::vector<double> measured;
    while (!scan.Finished() && measured.size() < 100) {
        measured.push_back(scan.Current());
        scan.CountMeasurement();
    }
    return measured;
}

TEST(FrequencyScan, VisitsEveryFrequencyIncludingTheEnd) {
    std::string refusal;
    const auto scan = FrequencyScan::Parse("SCANF,20,40,10,3", &refusal);
    ASSERT_TRUE(scan);
    // From the fields 20, 40, 10 and 3: three measurements at each of 20, 30 and 40 Hz, with the
    // end included.
    EXPECT_EQ(Visit(*scan), (std::vector<double>{20, 20, 20, 30, 30, 30, 40, 40, 40}));
    // Steps that do not add up exactly in binary still reach the end.
    const auto fine = FrequencyScan::Parse("SCANF,0.1,0.3,0.1,1", &refusal);
    ASSERT_TRUE(fine);
    const auto f = Visit(*fine);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_NEAR(f.back(), 0.3, 1e-12);
    EXPECT_TRUE(refusal.empty());
}

TEST(FrequencyScan, RefusesAStepOfZeroOrLessAndIgnoresOtherText) {
    std::string refusal;
    EXPECT_FALSE(FrequencyScan::Parse("SCANF,20,40,0,3", &refusal));
    EXPECT_EQ(refusal, "Frequency scan ignored: the step must be above 0 Hz");
    refusal.clear();
    EXPECT_FALSE(FrequencyScan::Parse("SCANF,20,40,-5,3", &refusal));
    EXPECT_FALSE(refusal.empty());
    refusal.clear();
    EXPECT_FALSE(FrequencyScan::Parse("SCANF,20,x,5,3", &refusal));
    EXPECT_FALSE(refusal.empty());
    refusal.clear();
    EXPECT_FALSE(FrequencyScan::Parse("", &refusal));
    // Text that is not a SCANF line gives no scan and no refusal, unlike a SCANF line with a bad
    // step or a bad number.
    EXPECT_FALSE(FrequencyScan::Parse("NOSCAN,1,2,3,4", &refusal));
    EXPECT_TRUE(refusal.empty());
}

TEST(MotorHeatWatchdog, StopsOnlyAfterTheDelayAndTheBoardWins) {
    MotorHeatWatchdog w;
    // From the messages below: heatsink maximum 60, board maximum 50, and a delay of 10000 ms.
    const MotorHeatWatchdog::Limits limits{60, 50, 10000};
    w.Restart(0);
    EXPECT_FALSE(w.Check(limits, 70, 40, 5000));
    EXPECT_FALSE(w.Check(limits, 55, 40, 8000));  // back within: timer restarts
    EXPECT_FALSE(w.Check(limits, 70, 40, 17000));
    // Stops here because 18001 − 8000 = 10001 ms have passed since the last in-limit reading,
    // while at 17000 only 9000 ms had passed.
    EXPECT_EQ(w.Check(limits, 70, 40, 18001).value_or(""),
              "Motor module heatsink temperature exceeds maximum 60\xC2\xB0"
              "C, stopping measuring");
    w.Restart(0);
    // Both temperatures are over their limits past the delay, and the board's message is the one
    // returned.
    EXPECT_EQ(w.Check(limits, 70, 55, 10001).value_or(""),
              "Motor module board temperature exceeds maximum 50\xC2\xB0"
              "C, stopping measuring");
    // Unreadable temperatures and switched-off limits never stop.
    w.Restart(0);
    EXPECT_FALSE(w.Check(limits, std::nullopt, std::nullopt, 50000));
    EXPECT_FALSE(w.Check({0, 0, 10000}, 500, 500, 100000));
}

TEST(StatusPoster, HoldsBackARepeatWithinASecond) {
    StatusSink sink;
    StatusRecorder rec(sink);
    StatusPoster poster(sink);
    EXPECT_TRUE(poster.Post(0, "Measuring", 0));
    // The same text 999 ms later is held back, and a different text still passes. At 1000 ms the
    // repeat goes out again, so the hold covers less than one second since that text was last
    // posted.
    EXPECT_FALSE(poster.Post(0, "Measuring", 999));
    EXPECT_TRUE(poster.Post(0, "Other", 999.5));
    EXPECT_TRUE(poster.Post(0, "Measuring", 1000));
    EXPECT_TRUE(poster.Post(0, "Measuring", 2000));
    EXPECT_EQ(StatusTexts(rec),
              (std::vector<std::string>{"Measuring", "Other", "Measuring", "Measuring"}));
}

TEST(TraceLockin, StartsTheFileWithItsHeaderAndTurnsTheSignalsByTheMotorPhase) {
    const auto dir = FreshTestDir("measure");
    // The test never creates the two folders below the fresh test folder, so TraceLockin makes
    // them.
    const auto file = dir / "VSM" / "LogFiles" / "tracelockin.dat";
    LockinTraceValues v;
    v.start.fill(NO_VALUE);
    v.start[2] = 300;
    v.start[3] = 1000;
    v.frequency = 40;
    v.localTimeSeconds = 86400;
    v.results.i1mean = 0;
    v.results.q1mean = 2;
    v.results.imotmean = 0;  // the motor at 90°: channel 1 turns back to (2, 0)
    v.results.qmotmean = 1;
    const std::string line = TraceLockinLine(v);
    // Time, the third and fourth start values, the frequency, then channel 1 turned back by the
    // motor phase to (2, 0), with channel 2 at (0, 0).
    EXPECT_EQ(line.substr(0, 25), "86400,300,1000,40,2,0,0,0");
    // 23 commas mean 24 fields per line.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 23);
    std::string error;
    ASSERT_TRUE(TraceLockin(file, line, &error)) << error;
    // The second call appends to the file that the first call started; the checks below look at
    // the file after both calls.
    ASSERT_TRUE(TraceLockin(file, line, &error)) << error;
    const std::string text = ReadFileText(file);
    EXPECT_EQ(text.substr(0, 10), "[Header]\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
    EXPECT_NE(text.find("[Data]\r\nTime,Temp(K),Field(Oe),Freq(Hz),V-1I"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vsm::test
