// tessaly-gui as the operator starts it, offscreen, on the emulated
// instrument under the virtual clock: it comes up, runs a short sequence,
// plots a data file, saves a screenshot and quits with the run's exit code.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSet>
#include <array>
#include <cstdio>
#include <string>

#include "tests/gui/QtTestApp.h"
#include "tests/support/ExampleRoot.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

struct Result {
    int exitCode;
    std::string out;
};

// Runs in `dir`, where a sequence's relative data file names land.
Result RunGui(const std::filesystem::path& dir, const std::string& args) {
    const std::string command = "cd " + dir.string() + " && QT_QPA_PLATFORM=offscreen " +
                                VSM_GUI_EXE + " " + args + " 2>&1";
    Result r{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), pipe)) r.out += buf.data();
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Distinct colours in the image; a blank grab has one or two.
int Colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

class GuiHostTest : public ::testing::Test {
  protected:
    GuiHostTest() {
        TestApp();
        LayOutExampleRoot(root);
    }
    std::string Common() const { return "--clock virtual --simulate 0 --root " + root.string(); }
    std::filesystem::path root = FreshTestDir("gui");
};

TEST_F(GuiHostTest, RunsASequenceAndPlotsItsDataFile) {
    const auto shot = root / "shot.png";
    const Result r =
        RunGui(root, Common() + " --run " + VSM_EXAMPLES_DIR +
                         "/sequences/moment-check.seq --screenshot " + shot.string() + " --quit");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Three measurements of the emulated sample, plotted from the sequence's own file.
    EXPECT_NE(r.out.find("plot moment-check.dat: 3 points"), std::string::npos) << r.out;
    const std::string log = ReadFileText(root / "VSM/LogFiles/VsmLog.txt");
    EXPECT_NE(log.find("VSM Ready"), std::string::npos);
    QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 600);
    EXPECT_GT(Colours(image), 20);
}

TEST_F(GuiHostTest, StoppingARunEndsItWithExitOneAndKeepsWhatItMeasured) {
    const Result r = RunGui(root, Common() + " --run " + VSM_EXAMPLES_DIR +
                                      "/sequences/moment-check.seq --stop-after 70 --quit");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("tessaly-gui: cancelled"), std::string::npos) << r.out;
    // 70 s of instrument time: centred and measured at the first step, not at the last.
    const auto at = r.out.find("plot moment-check.dat: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const int points = std::stoi(r.out.substr(at + 23));
    EXPECT_GE(points, 1) << r.out;
    EXPECT_LT(points, 3) << r.out;
}

TEST_F(GuiHostTest, ComesUpAndShowsAGivenDataFile) {
    const auto shot = root / "shot.png";
    const auto shots = root / "windows";  // made by the run
    const Result r =
        RunGui(root, Common() + " --data " + VSM_GUI_FIXTURES + "/loop.dat --screenshot " +
                         shot.string() + " --menu \"Measure/VSM Measure...\" --window-shots " +
                         shots.string() + " --quit");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("plot loop.dat: 5 points"), std::string::npos) << r.out;
    // The option's AddMenuItem items, in the host's menus.
    EXPECT_NE(r.out.find("menu Measure/VSM Measure..."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("menu Sample/VSM Install/Remove..."), std::string::npos) << r.out;
    EXPECT_NE(ReadFileText(root / "VSM/LogFiles/VsmLog.txt").find("VSM Ready"), std::string::npos);
    EXPECT_GT(Colours(QImage(QString::fromStdString(shot.string()))), 20);
    // The option's control center and status log were open beside it, and
    // the measure dialog its menu item opened.
    for (const char* window : {"frmVsmMain.png", "frmVsmLog.png", "frmVsmMeasure.png"})
        EXPECT_GT(Colours(QImage(QString::fromStdString((shots / window).string()))), 5) << window;
}

TEST_F(GuiHostTest, AMenuItemTheOptionDoesNotHaveEndsWithExitOne) {
    const Result r = RunGui(root, Common() + " --menu \"Measure/VSM Nothing...\" --quit");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("tessaly-gui: the option has no menu item Measure/VSM Nothing..."),
              std::string::npos)
        << r.out;
}

TEST_F(GuiHostTest, AFileThatIsNoSequenceEndsWithExitOne) {
    const Result r = RunGui(root, Common() + " --run " + VSM_GUI_FIXTURES + "/loop.dat --quit");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("loop.dat: line 1: "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vsm::test
