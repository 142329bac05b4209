/*
 * Tests the file layer: AppendLine and ReadLines for text with CR LF line ends,
 * WriteFileAtomically through a temporary file, Paths mapping backslash paths under a root folder
 * with case-insensitive lookup, and Preferences, an ini-style store of typed text and number
 * values per key. Each test gets a fresh folder from the TempDir fixture, removed afterwards.
 * Failing calls return false and fill the error string when one is passed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/TextFile.h"
#include "tests/support/TestSupport.h"

namespace vsm {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
  protected:
    // A fresh folder per test keeps one test's files out of the next.
    void SetUp() override { dir = test::FreshTestDir("vsm-test"); }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Slurp(const fs::path& p) { return test::ReadFileText(p); }

    fs::path dir;
};

using TextFileTest = TempDir;

TEST_F(TextFileTest, AppendLineWritesCrLfAndCloses) {
    const fs::path f = dir / "VsmLog.txt";
    std::string error;
    // Each call appends one line ending in CR LF; an empty line becomes a bare CR LF.
    ASSERT_TRUE(AppendLine(f, "first", &error)) << error;
    ASSERT_TRUE(AppendLine(f, "", &error)) << error;
    ASSERT_TRUE(AppendLine(f, "third", &error)) << error;
    EXPECT_EQ(Slurp(f), "first\r\n\r\nthird\r\n");
}

TEST_F(TextFileTest, AppendLineReportsAnUnwritableFile) {
    std::string error;
    // The parent folder does not exist; the error text names the path.
    EXPECT_FALSE(AppendLine(dir / "no-such-folder" / "x.dat", "line", &error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

TEST_F(TextFileTest, ReadLinesAcceptsEveryLineEnd) {
    const fs::path f = dir / "mixed.txt";
    // CR LF, LF and a lone CR each end a line, and a last line without an end is kept.
    std::ofstream(f, std::ios::binary) << "a\r\nb\nc\rd";
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines(f, lines, nullptr));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d"}));
    std::string error;
    // A missing file fails with a message; nullptr is allowed where no message is wanted.
    EXPECT_FALSE(ReadLines(dir / "missing.txt", lines, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(TextFileTest, AtomicWriteKeepsTheOldFileOnFailure) {
    const fs::path f = dir / "Vsm.ini";
    ASSERT_TRUE(WriteFileAtomically(f, "old\r\n", nullptr));
    ASSERT_TRUE(WriteFileAtomically(f, "new\r\n", nullptr));
    EXPECT_EQ(Slurp(f), "new\r\n");
    // A folder in the way of the temporary file makes the write fail.
    fs::create_directories(dir / "Vsm.ini.tmp" / "x");
    std::string error;
    // The failed write leaves the last complete contents in place.
    EXPECT_FALSE(WriteFileAtomically(f, "lost\r\n", &error));
    EXPECT_EQ(Slurp(f), "new\r\n");
    EXPECT_FALSE(error.empty());
}

using PathsTest = TempDir;

TEST_F(PathsTest, MapsWindowsFoldersUnderTheRoot) {
    // A backslash path is mapped below the root, each backslash a folder level.
    Paths paths(dir);
    EXPECT_EQ(paths.System(), dir / "VSM" / "System");
    EXPECT_EQ(paths.Map("VSM\\Calibration\\coil.cal"), dir / "VSM" / "Calibration" / "coil.cal");
    std::string error;
    // EnsureLayout creates the standard folders, LogFiles among them.
    ASSERT_TRUE(paths.EnsureLayout(&error)) << error;
    EXPECT_TRUE(fs::is_directory(dir / "VSM" / "LogFiles"));
}

TEST_F(PathsTest, FindsANameInAnotherCase) {
    fs::create_directories(dir / "vsm" / "system");
    std::ofstream(dir / "vsm" / "system" / "VSM.INI") << "x";
    // Lookup ignores case: the existing vsm/system/VSM.INI is found for VSM\System\Vsm.ini.
    Paths paths(dir);
    EXPECT_EQ(paths.Map("VSM\\System\\Vsm.ini"), dir / "vsm" / "system" / "VSM.INI");
    // A missing file keeps the given case below the folders that exist.
    EXPECT_EQ(paths.Map("VSM\\System\\New\\Data.dat"), dir / "vsm" / "system" / "New" / "Data.dat");
}

TEST_F(PathsTest, ExactCaseWinsWhenItExists) {
    fs::create_directories(dir / "VSM" / "System");
    fs::create_directories(dir / "vsm" / "system");
    Paths paths(dir);
    // With both spellings on disk, the exact one is chosen.
    EXPECT_EQ(paths.System(), dir / "VSM" / "System");
}

using PreferencesTest = TempDir;

TEST_F(PreferencesTest, ValuesSurviveAReload) {
    const std::string key = "SOFTWARE\\Veltrix\\VSM\\Preferences";
    const fs::path f = dir / "prefs.ini";
    {
        // The first object writes; the second, built on the same file, must read back what was
        // saved.
        Preferences p(f);
        std::string error;
        ASSERT_TRUE(p.SetString(key, "DataFolder", "/data/run 1", &error)) << error;
        // 1/3 must come back bit-exact, since the check compares doubles with EXPECT_EQ.
        ASSERT_TRUE(p.SetNumber(key, "SampleOffset", 1.0 / 3.0, &error)) << error;
        ASSERT_TRUE(p.SetNumber(key, "SampleCenter", -99999999, &error)) << error;
    }
    Preferences p(f);
    EXPECT_TRUE(p.LoadErrors().empty()) << p.LoadErrors();
    EXPECT_EQ(p.GetString(key, "DataFolder"), "/data/run 1");
    EXPECT_EQ(p.GetNumber(key, "sampleoffset"), 1.0 / 3.0) << "names ignore case, numbers exact";
    // Key names ignore case as well.
    EXPECT_EQ(p.GetNumber("software\\veltrix\\vsm\\preferences", "SampleCenter"), -99999999);
    EXPECT_EQ(p.GetString(key, "Missing"), std::nullopt);
    EXPECT_EQ(p.GetNumber(key, "DataFolder"), std::nullopt) << "text that is no number";
}

TEST_F(PreferencesTest, AMalformedLineIsReportedAndTheRestLoads) {
    const fs::path f = dir / "prefs.ini";
    std::ofstream(f, std::ios::binary) << "[K]\r\nA=s:one\r\ngarbage\r\nB=n:x\r\nC=n:2\r\n";
    Preferences p(f);
    EXPECT_EQ(p.GetString("K", "A"), "one");
    EXPECT_EQ(p.GetNumber("K", "C"), 2);
    EXPECT_NE(p.LoadErrors().find("line 3"), std::string::npos) << p.LoadErrors();
    EXPECT_NE(p.LoadErrors().find("line 4"), std::string::npos) << p.LoadErrors();
}

TEST_F(PreferencesTest, AFailedWriteIsReported) {
    std::ofstream(dir / "file") << "x";
    // The folder part of the path is a file, so no write can succeed.
    Preferences p(dir / "file" / "prefs.ini");  // a file where the folder should be
    std::string error;
    EXPECT_FALSE(p.SetString("K", "A", "v", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(p.GetString("K", "A"), "v") << "kept in memory";
    EXPECT_FALSE(p.SetString("K", "A", "two\nlines", &error));
}

}  // namespace
}  // namespace vsm
