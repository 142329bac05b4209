// The live plot's curve: read as the data file grows, partial lines wait,
// the axis follows what the points sweep.

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TestSupport.h"
#include "ui/DataFileCurve.h"

namespace vsm::test {
namespace {

class DataFileCurveTest : public ::testing::Test {
  protected:
    // Opens in binary append mode so the CRLF line ends are written unchanged and each call
    // extends what Refresh has already read.
    void Append(const std::string& text) {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << text;
    }
    std::filesystem::path dir = FreshTestDir("curve");
    std::filesystem::path file = dir / "run.dat";
    DataFileCurve curve;
};

constexpr const char* kHeader =
    "[Header]\r\nINFO,title,TITLE\r\n[Data]\r\n"
    "Comment,Time Stamp (sec),Temperature (K),Magnetic Field (Oe),Moment (emu),M. Std. Err. "
    "(emu)\r\n";

// Refresh is false on the header alone, since no point was added, yet the columns are known. The
// next append ends mid-line at "0.0", so only the first row becomes a point.
TEST_F(DataFileCurveTest, ReadsAppendedLinesAndWaitsForALineEnd) {
    Append(kHeader);
    curve.SetFile(file);
    EXPECT_FALSE(curve.Refresh());
    EXPECT_TRUE(curve.HaveColumns());
    Append(",1,300,-1000,-0.5,0.001\r\n,2,300,0,0.0");
    EXPECT_TRUE(curve.Refresh());
    ASSERT_EQ(curve.Points().size(), 1u);
    // The leading "1" completes the waiting "0.0" into 0.01. The comment row has empty moment
    // fields and adds no point, leaving 3.
    Append("1,0.001\r\nsome comment,3,300,,,\r\n,4,300,1000,0.5,0.001\r\n");
    EXPECT_TRUE(curve.Refresh());
    ASSERT_EQ(curve.Points().size(), 3u);  // the comment line has no moment
    EXPECT_DOUBLE_EQ(curve.Points()[1].moment, 0.01);
    EXPECT_EQ(curve.XAxis(), DataFileCurve::Axis::Field);
    EXPECT_DOUBLE_EQ(curve.X(2), 1000);
    // Y scales the moment by the factor given: 0.5 × 0.001 = 0.0005.
    EXPECT_DOUBLE_EQ(curve.Y(2, 0.001), 0.0005);
    EXPECT_EQ(curve.XTitle(), "Magnetic Field (Oe)");
    // Nothing new has been appended, so the refresh reports no change.
    EXPECT_FALSE(curve.Refresh());
}

TEST_F(DataFileCurveTest, TemperatureAxisWhenOnlyTheTemperatureMoves) {
    Append(kHeader);
    // The field stays at 1000 while the temperature goes from 300 to 250, so the temperature
    // becomes the x axis.
    Append(",1,300,1000,0.5,0\r\n,2,250,1000,0.6,0\r\n");
    curve.SetFile(file);
    curve.Refresh();
    EXPECT_EQ(curve.XAxis(), DataFileCurve::Axis::Temperature);
    EXPECT_DOUBLE_EQ(curve.X(1), 250);
}

TEST_F(DataFileCurveTest, AFileInAm2IsPlottedInEmu) {
    Append("[Data]\r\nComment,Temperature (K),Magnetic Field (Oe),Moment (Am2)\r\n,300,0,2E-6\r\n");
    curve.SetFile(file);
    curve.Refresh();
    ASSERT_EQ(curve.Points().size(), 1u);
    // A moment of 2E-6 Am2 is plotted as 0.002 emu, a factor of 1000.
    EXPECT_DOUBLE_EQ(curve.Points()[0].moment, 0.002);
}

TEST_F(DataFileCurveTest, AFileWrittenAnewStartsOver) {
    Append(kHeader);
    Append(",1,300,-1000,-0.5,0\r\n,2,300,1000,0.5,0\r\n");
    curve.SetFile(file);
    curve.Refresh();
    // Removing and rewriting the file with only the header makes it shorter than what was read.
    // Refresh then reports a change and drops the old points.
    std::filesystem::remove(file);
    Append(kHeader);
    EXPECT_TRUE(curve.Refresh());
    EXPECT_TRUE(curve.Points().empty());
}

TEST_F(DataFileCurveTest, AMissingFileGivesNoPoints) {
    curve.SetFile(dir / "none.dat");
    EXPECT_FALSE(curve.Refresh());
    EXPECT_TRUE(curve.Points().empty());
}

}  // namespace
}  // namespace vsm::test
