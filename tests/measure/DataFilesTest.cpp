/*
 * Exercises TDataFiles and the file-name helpers in a fresh test directory: creating data files
 * with a CR LF header, reading that header back, deciding whether a file is a data file, choosing
 * the next numbered name, and appending data and raw lines. The fixture builds TDataFiles from an
 * environment made of its own members, a fixed time stamp and a fake host that records what it is
 * told, while a status recorder collects error lines. Tests that change the platform or map setup
 * call Make again before creating files.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "MeasureTestSupport.h"
#include "measure/DataFileNames.h"
#include "measure/DataFiles.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Records each host callback in order so tests can check which file was chosen, which moment units
// were selected and which sample was shown.
struct FakeHost : IDataFileHost {
    std::string Title() override { return "Control title"; }
    void DataFileChosen(const std::string& path) override { chosen.push_back(path); }
    void SelectMomentUnits(int u) override { units.push_back(u); }
    void ShowSample(const TSampleDescription& s) override { shown.push_back(s); }
    std::vector<std::string> chosen;
    std::vector<int> units;
    std::vector<TSampleDescription> shown;
};

TSampleDescription Sample() {
    TSampleDescription s;
    // A title holding a comma and quotes checks that header text is written without quoting.
    s.sTitle = "Run, \"one\"";
    s.sMaterial = "Fe3O4";
    s.sComment =
        "grown at 20 \xC2\xB0"
        "C, annealed";
    s.sMass = "4.2";
    s.sVolume = "1";
    s.sMolWt = "231.5";
    s.sSize = "50 \xC2\xB5m";
    s.sShape = "powder";
    return s;
}

// Splits on CR LF only and expects the bytes to end right after one, so an unterminated last line
// fails the test.
std::vector<std::string> SplitCrLf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(bytes.substr(start, at - start));
    EXPECT_EQ(start, bytes.size()) << "the last line has no CR LF";
    return lines;
}

class DataFilesTest : public ::testing::Test {
  protected:
    // Each test gets its own directory, removed again in TearDown, with Paths rooted there so
    // default file locations resolve inside it.
    void SetUp() override {
        dir = FreshTestDir("measure");
        paths = std::make_unique<Paths>(dir);
        Make();
    }
    void TearDown() override { fs::remove_all(dir); }

    void Make() {
        files = std::make_unique<TDataFiles>(
            TDataFilesEnvironment{.platform = platform,
                                  .system = sys,
                                  .paths = *paths,
                                  .status = status,
                                  .clock = clock,
                                  .versionText = "Release 2.3.1 Build 7",
                                  .timeStamp = [] { return 4321.25; },
                                  .modules =
                                      [] {
                                          // Only the coil serial is set; the other module texts
                                          // stay empty.
                                          THeaderModules m;
                                          m.coilSerial = "C0099";
                                          return m;
                                      },
                                  .host = host});
    }
    std::string File(const std::string& name) const { return (dir / name).string(); }
    std::vector<StatusRecorder::Line> Errors() const {
        std::vector<StatusRecorder::Line> out;
        for (const auto& l : recorder.Lines())
            if (l.level == StatusLevel::Error) out.push_back(l);
        return out;
    }

    fs::path dir;
    std::unique_ptr<Paths> paths;
    Platform platform = Platform::Cryx;
    TSystemData sys;
    StatusSink status;
    // Members are built in declaration order, so status exists before the recorder attaches to it.
    StatusRecorder recorder{status};
    ManualClock clock;
    FakeHost host;
    std::unique_ptr<TDataFiles> files;
};

// The folders in the path are created as needed; the 31 lines end with a 64-field column line, the
// Cryx one-axis layout.
TEST_F(DataFilesTest, CreateWritesTheFormatsBytes) {
    const std::string path = File("new/folder/Run.dat");
    ASSERT_EQ(files->CreateDataFile(path, "ignored title", Sample()), 0);
    const std::string bytes = ReadFileText(path);
    const auto lines = SplitCrLf(bytes);
    ASSERT_EQ(lines.size(), 31U);
    // Every line feed ends a line, after its CR.
    EXPECT_EQ(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')), lines.size());
    // The title comes from the sample, not from the title argument.
    EXPECT_EQ(lines[3], "TITLE,Run, \"one\"");  // the sample's title
    EXPECT_THAT(lines[4], ::testing::StartsWith("FILEOPENTIME,4321.250,"));
    // Each two-byte UTF-8 sequence in the sample is written as its second byte alone, and no 0xC2
    // byte is left in the file.
    EXPECT_EQ(lines[19],
              "INFO,grown at 20 \xB0"
              "C, annealed,SAMPLE_COMMENT");
    EXPECT_THAT(lines.back(), HasSubstr(",Bridge 1 Excitation (\xB5"
                                        "A),"));
    EXPECT_EQ(bytes.find('\xC2'), std::string::npos);  // no UTF-8 left
    EXPECT_EQ(Fields(lines.back()).size(), 64U);
}

TEST_F(DataFilesTest, HeaderRoundTrip) {
    // Units are written as 1 and the system reset to 0, so the units reported on reading can only
    // come from the file.
    sys.uu_units = 1;
    const std::string path = File("Run.dat");
    ASSERT_EQ(files->CreateDataFile(path, "", Sample()), 0);
    sys.uu_units = 0;
    std::string title;
    ASSERT_EQ(files->ReadDataFileHeader(path, true, title), 0);
    EXPECT_EQ(title, "Run, \"one\"");
    EXPECT_THAT(host.units, ElementsAre(1));
    // The sample read back has an empty title, which is returned separately, and its Mass parsed
    // from the mass text.
    TSampleDescription expected = Sample();
    expected.sTitle = "";
    expected.Mass = 4.2;
    EXPECT_EQ(files->Sample(), expected);
    ASSERT_EQ(host.shown.size(), 1U);
    EXPECT_EQ(host.shown[0], expected);

    // Without apply the sample stays; the units follow the file either way.
    files->SetSample({});
    ASSERT_EQ(files->ReadDataFileHeader(path, false, title), 0);
    EXPECT_EQ(files->Sample(), TSampleDescription{});
    EXPECT_THAT(host.units, ElementsAre(1, 1));
    // A missing file returns -1.
    EXPECT_EQ(files->ReadDataFileHeader(File("missing.dat"), true, title), -1);
}

// Text that is not a positive number gives mass 1; surrounding spaces are accepted.
TEST(SampleMassTest, NotAPositiveNumberIsOne) {
    EXPECT_EQ(SampleMassFromText("abc"), 1);
    EXPECT_EQ(SampleMassFromText("-3"), 1);
    EXPECT_EQ(SampleMassFromText("0"), 1);
    EXPECT_EQ(SampleMassFromText(" 12.5 "), 12.5);
}

TEST_F(DataFilesTest, CheckDataFile) {
    const std::string good = File("good.dat");
    ASSERT_EQ(files->CreateDataFile(good, "", Sample()), 0);
    sys.TwoAxis = 1;
    const std::string twoAxis = File("two.dat");
    ASSERT_EQ(files->CreateDataFile(twoAxis, "", Sample()), 0);
    // Hand-made files probe the rules: the id line must follow [Header] and precede [Data],
    // section names and the id match regardless of case, and an empty file is not a data file.
    WriteFileText(dir / "noheader.dat", "TITLE,x\r\nZEDOD,VSM,2.0,3.0\r\n[Data]\r\n");
    WriteFileText(dir / "noid.dat", "[Header]\r\nTITLE,x\r\n[Data]\r\nComment\r\n");
    WriteFileText(dir / "late.dat", "[header]\r\n[DATA]\r\nZEDOD,VSM,2.0,3.0\r\n");
    WriteFileText(dir / "lower.dat", "[header]\r\nzedod,vsm,2.0,3.0\r\n[data]\r\n");
    WriteFileText(dir / "empty.dat", "");
    const std::string one = "ZEDOD,VSM,2.0,3.0";
    EXPECT_EQ(CheckDataFile(good, one), DataFileCheck::Good);
    // The two-axis file carries a different id line, so it fails against the one-axis id.
    EXPECT_EQ(CheckDataFile(twoAxis, "ZEDOD,VSM 2-AXIS,2.0,3.1"), DataFileCheck::Good);
    EXPECT_EQ(CheckDataFile(twoAxis, one), DataFileCheck::NotADataFile);
    EXPECT_EQ(CheckDataFile(dir / "noheader.dat", one), DataFileCheck::NotADataFile);
    EXPECT_EQ(CheckDataFile(dir / "noid.dat", one), DataFileCheck::NotADataFile);
    EXPECT_EQ(CheckDataFile(dir / "late.dat", one), DataFileCheck::NotADataFile);
    EXPECT_EQ(CheckDataFile(dir / "lower.dat", one), DataFileCheck::Good);
    EXPECT_EQ(CheckDataFile(dir / "empty.dat", one), DataFileCheck::NotADataFile);
    // A missing path and a directory are both Unreadable rather than NotADataFile.
    EXPECT_EQ(CheckDataFile(dir / "missing.dat", one), DataFileCheck::Unreadable);
    EXPECT_EQ(CheckDataFile(dir, one), DataFileCheck::Unreadable);
}

// Code 0 gives no text, -1 reads as unreadable and the other tested code as wrong format; the
// chooser only changes the wording.
TEST(CheckDataFileTextTest, EachChooserSaysWhatFailed) {
    using enum DataFileChooser;
    EXPECT_EQ(CheckDataFileText(0, "p", Sequence), "");
    EXPECT_EQ(CheckDataFileText(117, "p", Sequence),
              "Unable to Change Datafile, Not a VSM Datafile: p");
    EXPECT_EQ(CheckDataFileText(-1, "p", Sequence),
              "Unable to Change Datafile, Unable to read Datafile: p");
    EXPECT_EQ(CheckDataFileText(117, "p", ControlCenter), "Datafile: p has incorrect format");
    EXPECT_EQ(CheckDataFileText(-1, "p", ControlCenter), "Unable to read Datafile: p");
}

// Only a final .dat is replaced by .raw; any other name gets .raw appended.
TEST(RawFileNameTest, Names) {
    EXPECT_EQ(RawFileName("Sample.dat"), "Sample.raw");
    EXPECT_EQ(RawFileName("/d/Sample.dat.bak"), "/d/Sample.dat.bak.raw");
    EXPECT_EQ(RawFileName("Sample"), "Sample.raw");
    EXPECT_EQ(RawFileName(".dat"), ".raw");
}

// With files 7 and 8 present the name after Run_00007 is Run_00009; the extension matches
// regardless of case and is written lower case, a name without a five-digit suffix starts at
// 00001, an unused numbered name is kept, and an empty path uses VsmData in the given folder.
TEST_F(DataFilesTest, NextDataFileName) {
    for (const char* name : {"Run_00007.dat", "Run_00008.dat", "Full_99998.dat", "Full_99999.dat"})
        WriteFileText(dir / name, "x");
    std::string error;
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {File("Run_00007.dat"), File("Run_00009.dat")},
        {File("Run_00007.DAT"), File("Run_00009.dat")},
        {File("Run.dat"), File("Run_00001.dat")},
        {File("Run"), File("Run_00001.dat")},
        {File("Other_00042.dat"), File("Other_00042.dat")},
        {File("Odd_7x.dat"), File("Odd_7x_00001.dat")},
        {"", (dir / "data" / "VsmData_00001.dat").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NextDataFileName(c.path, ".dat", dir / "data", &error), c.expected);
    }
    // When the next number would pass 99999 there is no name left, and the error names the file
    // that blocks it.
    EXPECT_EQ(NextDataFileName(File("Full_99998.dat"), ".dat", dir, &error), std::nullopt);
    EXPECT_THAT(error, HasSubstr("Full_99999.dat"));
}

// NewOnly fails and leaves an existing file untouched; Replace overwrites it, and with the fixed
// time stamp the new file gets identical bytes.
TEST_F(DataFilesTest, NewOnlyNeverTruncates) {
    const std::string path = File("Run_00001.dat");
    WriteFileText(path, "precious\r\n");
    EXPECT_NE(files->CreateDataFile(path, "", Sample(), CreateMode::NewOnly), 0);
    EXPECT_EQ(ReadFileText(path), "precious\r\n");
    EXPECT_EQ(files->CreateDataFile(path, "", Sample(), CreateMode::Replace), 0);
    EXPECT_THAT(ReadFileText(path), ::testing::StartsWith("[Header]\r\n"));
    const std::string fresh = File("Run_00002.dat");
    EXPECT_EQ(files->CreateDataFile(fresh, "", Sample(), CreateMode::NewOnly), 0);
    EXPECT_EQ(ReadFileText(fresh), ReadFileText(path));
}

TEST_F(DataFilesTest, AppendWritesOneLine) {
    const std::string path = File("Run.dat");
    ASSERT_EQ(files->CreateDataFile(path, "", Sample()), 0);
    const std::string before = ReadFileText(path);
    // The line is converted like the header, with UTF-8 reduced to single bytes, and ended with CR
    // LF.
    EXPECT_EQ(files->AppendDataLine(true, path, AppendKind::Data,
                                    "\"20 \xC2\xB0"
                                    "C\",1.500"),
              0);
    EXPECT_EQ(ReadFileText(path), before +
                                      "\"20 \xB0"
                                      "C\",1.500\r\n");
    EXPECT_THAT(Errors(), IsEmpty());
}

// Appending to a vanished file returns 1 and does not recreate it; every failure is counted, but
// only the first in a run is reported until an append succeeds.
TEST_F(DataFilesTest, AppendToADeletedFileIsReportedOncePerFile) {
    const std::string path = File("Run.dat");
    ASSERT_EQ(files->CreateDataFile(path, "", Sample()), 0);
    fs::remove(path);
    EXPECT_EQ(files->AppendDataLine(false, path, AppendKind::Data, "a"), 1);
    EXPECT_EQ(files->AppendDataLine(false, path, AppendKind::Data, "b"), 1);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(files->FailedAppends(), 2);
    ASSERT_EQ(Errors().size(), 1U);
    EXPECT_THAT(Errors()[0].text, HasSubstr("Unable to write to Datafile: " + path));

    // Once an append succeeds, the next failure is reported again.
    ASSERT_EQ(files->CreateDataFile(path, "", Sample()), 0);
    EXPECT_EQ(files->AppendDataLine(false, path, AppendKind::Data, "c"), 0);
    fs::remove(path);
    EXPECT_EQ(files->AppendDataLine(false, path, AppendKind::Data, "d"), 1);
    EXPECT_EQ(Errors().size(), 2U);
    EXPECT_EQ(files->FailedAppends(), 3);
}

// Raw lines are dropped unless RawRecording is set; then the .raw file is created with its header,
// titled from the host, and the line follows it.
TEST_F(DataFilesTest, RawFileOnlyWhileRecording) {
    const std::string path = File("Run.dat");
    ASSERT_EQ(files->CreateDataFile(path, "", Sample()), 0);
    EXPECT_EQ(files->AppendDataLine(false, path, AppendKind::Raw, "\"c\",1.000"), 0);
    EXPECT_FALSE(fs::exists(File("Run.raw")));

    files->RawRecording = true;
    files->SetSample(Sample());
    EXPECT_EQ(files->AppendDataLine(false, path, AppendKind::Raw, "\"c\",1.000"), 0);
    const auto lines = SplitCrLf(ReadFileText(File("Run.raw")));
    ASSERT_EQ(lines.size(), 23U);
    EXPECT_EQ(lines[1], "; VSM Raw Data File (default extension .raw)");
    EXPECT_EQ(lines[3], "TITLE,Control title");
    EXPECT_EQ(lines[21], "Comment,Time (sec),Bin,Signal (mV),Signal Ch2 (mV),Amplitude (mm)");
    EXPECT_EQ(lines[22], "\"c\",1.000");
}

// While the file has no data lines, a pending map refresh rewrites its column line with the map
// descriptions, keeping the columns before the map and the field count; a comma in a description
// becomes a space, and the flag is cleared.
TEST_F(DataFilesTest, MapHeaderRefreshRenamesTheMapColumnsOfAFreshFile) {
    platform = Platform::Benchex;
    sys.DataMapping[1] = true;
    sys.DataMap[1][0] = {5, 0x2000, 1, 7, "Stage temp"};
    sys.DataMap[1][15] = {5, 0x2000, 2, 7, "Heater, power"};
    Make();
    const std::string path = File("Run.dat");
    ASSERT_EQ(files->CreateDataFile(path, "", Sample()), 0);
    const std::string columns = SplitCrLf(ReadFileText(path)).back();
    EXPECT_THAT(columns, HasSubstr(",Map 01,Map 02,"));

    files->MapHeaderRefresh = true;
    ASSERT_EQ(files->AppendDataLine(false, path, AppendKind::Data, "x"), 0);
    EXPECT_FALSE(files->MapHeaderRefresh);
    auto lines = SplitCrLf(ReadFileText(path));
    ASSERT_GE(lines.size(), 2U);
    const std::string renamed = lines[lines.size() - 2];
    EXPECT_EQ(renamed.substr(0, columns.find("Map 01")), columns.substr(0, columns.find("Map 01")));
    EXPECT_THAT(renamed, HasSubstr(",Stage temp,Map 02,"));
    EXPECT_THAT(renamed, ::testing::EndsWith(",Map 15,Heater  power"));
    EXPECT_EQ(Fields(renamed).size(), Fields(columns).size());
    EXPECT_EQ(lines.back(), "x");

    // A file with data lines keeps its names.
    sys.DataMap[1][0].Description = "Changed";
    // Once a data line follows the columns, a refresh leaves the column line unchanged.
    files->MapHeaderRefresh = true;
    ASSERT_EQ(files->AppendDataLine(false, path, AppendKind::Data, "y"), 0);
    lines = SplitCrLf(ReadFileText(path));
    EXPECT_EQ(lines[lines.size() - 3], renamed);
}

// An empty path falls back to the mapped default file, which becomes current, is announced to the
// host and status, and is created with a header before the line is written.
TEST_F(DataFilesTest, EmptyPathAppendsToTheDefaultFile) {
    files->SetCurrentDataFile("");
    EXPECT_EQ(files->AppendDataLine(true, "", AppendKind::Data, "line"), 0);
    const std::string path = paths->Map("Data\\VsmDefault.dat").string();
    EXPECT_EQ(files->CurrentDataFile(), path);
    EXPECT_THAT(host.chosen, ElementsAre(path));
    EXPECT_THAT(StatusTexts(recorder),
                ::testing::Contains("No datafile specified, appending to Default: " + path));
    const auto lines = SplitCrLf(ReadFileText(path));
    EXPECT_EQ(lines.front(), "[Header]");
    EXPECT_EQ(lines.back(), "line");
}

}  // namespace
}  // namespace vsm::test
