/*
 * Runs whole sequence scripts end to end against the installed option, once per platform, and
 * reads back the data file they write. The fixture lays out an example root and a linear-sample
 * ini in a fresh folder. Run builds a HostRuntime, installs and brings up an OptionSession, and
 * runs the parsed script through a SequenceEngine. It then uninstalls and keeps the progress,
 * status and box texts for the checks. ReadDataFile splits the written file at its [Data] line
 * into header, column names and comma-split rows.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/ExampleRoot.h"
#include "host/HostRuntime.h"
#include "host/OptionSession.h"
#include "host/sequence/SequenceEngine.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Susceptibility written into the sample ini; the moment checks expect kChi times the measured
// field, e.g. 2e-7 × 2000 Oe = 4e-4 emu.
constexpr double kChi = 2e-7;  // emu/Oe
// Written as the ini's NOISE entry.
constexpr double kNoise = 1e-8;

// Splits on every comma without regard to quotes, so a quoted field holding a comma becomes two
// items. A trailing comma adds an empty last item that getline alone would drop: "a,b," gives
// three items.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> items;
    std::stringstream in(line);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    if (!line.empty() && line.back() == ',') items.emplace_back();
    return items;
}

// The data part of a data file: the column names, then each line's fields.
struct DataPart {
    std::vector<std::string> header;  // everything above [Data]
    std::map<std::string, std::size_t> columns;
    std::vector<std::vector<std::string>> lines;
    // Looks a field up by column name; at() throws on an unknown line or column, and stod throws
    // on text that is not a number.
    double Number(std::size_t line, const std::string& column) const {
        return std::stod(lines.at(line).at(columns.at(column)));
    }
};

// Lines before [Data] go into header, the first line after it names the columns, and each later
// line becomes a row. A file with no [Data] line gives empty columns and rows.
DataPart ReadDataFile(const fs::path& file) {
    DataPart part;
    std::ifstream in(file);
    bool data = false, named = false;
    for (std::string line; std::getline(in, line);) {
        // Drops a trailing CR so CRLF files compare and split the same as LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!data) {
            if (line == "[Data]")
                data = true;
            else
                part.header.push_back(line);
        } else if (!named) {
            const auto names = Split(line);
            // A duplicated column name keeps the index of its last occurrence.
            for (std::size_t i = 0; i < names.size(); ++i) part.columns[names[i]] = i;
            named = true;
        } else {
            part.lines.push_back(Split(line));
        }
    }
    return part;
}

class SequenceRunTest : public ::testing::TestWithParam<const char*> {
  protected:
    // Each test gets its own folder from FreshTestDir, and the destructor removes it again.
    SequenceRunTest() {
        host::LayOutExampleRoot(host::ExamplesFolder(), dir / "root");
        std::ofstream(dir / "linear.ini")
            << "[SAMPLE]\nMODEL = LINEAR\nCHI = " << kChi << "\nNOISE = " << kNoise << "\n";
        // GetParam is the platform name from the instantiation at the end of the file.
        options.platform = GetParam();
        options.clock = "virtual";
        options.root = (dir / "root").string();
        options.sample = (dir / "linear.ini").string();
        options.plugin = VSM_PLUGIN_FILE;
    }
    ~SequenceRunTest() override { fs::remove_all(dir); }

    // Runs `lines` on a freshly installed option; the engine's error, if any.
    // `cancelAt`: progress text on which the run is cancelled (as by Ctrl-C).
    std::string Run(const std::vector<std::string>& lines, const std::string& cancelAt = "") {
        // A new runtime and session on every call, so each Run starts from a freshly installed
        // option.
        HostRuntime runtime(options);
        StatusRecorder status(runtime.Status());
        OptionSession session(runtime);
        session.Install();
        // A failed bring-up is recorded as a failure, but the run still goes on.
        EXPECT_TRUE(session.WaitForBringUp(std::chrono::seconds(300)));
        // The progress callback must be able to cancel the engine, which does not exist yet when
        // the lambda is made. The pointer is filled in right after construction, and progress
        // arrives only during Run.
        host::SequenceEngine* running = nullptr;
        host::SequenceEngine engine(session, runtime, [&](const std::string& l) {
            progress.push_back(l);
            if (!cancelAt.empty() && l.find(cancelAt) != std::string::npos) running->Cancel();
        });
        running = &engine;
        std::string error;
        try {
            // Parsing happens inside the try, so a script error and an engine error both end up in
            // error.
            engine.Run(host::ParseSequenceScript(lines));
        } catch (const std::exception& e) {
            error = e.what();
        }
        cancelled = engine.Cancelled();
        std::string uninstall;
        // Uninstall runs whether or not the run failed, so status lines and boxes are complete
        // before they are copied below.
        EXPECT_TRUE(session.Uninstall(uninstall)) << uninstall;
        for (const auto& l : status.Lines()) statusTexts.push_back(l.text);
        boxTexts = BoxTexts(runtime.Boxes());
        return error;
    }

    fs::path dir = FreshTestDir("seqrun");
    HostOptions options;
    std::vector<std::string> progress;
    std::vector<std::string> statusTexts;
    std::vector<std::string> boxTexts;
    bool cancelled = false;
};

TEST_P(SequenceRunTest, ASequenceWritesHeaderCommentTouchdownAndTheSamplesMoments) {
    const fs::path file = dir / "run.dat";
    // Four rows are expected: the comment's line, the touchdown record, then one row for each of
    // the two measurements.
    const std::string error = Run({
        "# the whole path of a measurement",
        "CENTER TOUCHDOWN",
        "VSMDF \"" + file.string() + "\" 0 0 \"Linear check\"",
        "VSMCM \"linear sample, two fields\"",
        "VSMLS 1 0 0 0 0 0",
        // The module averages all the time: a window begun during the ramp
        // would hold the ramp's end.
        "FIELD 2000 100",
        "WAITFOR 2",
        R"(VSMCO 1 2129927 0 1 0 2 40 1 0 2 0 "A/C,0,10,10,0" "V/M,0," )",
        "FIELD -3000 100",
        "WAITFOR 2",
        R"(VSMCO 1 2129927 0 1 0 2 40 1 0 2 0 "A/C,0,10,10,0" "V/M,0," )",
    });
    ASSERT_EQ(error, "");
    const DataPart part = ReadDataFile(file);
    EXPECT_THAT(part.header, Contains("TITLE,Linear check"));
    ASSERT_EQ(part.lines.size(), 4u);
    // Split ignores quotes, so the quoted comment with a comma comes back as two items that are
    // joined again here.
    EXPECT_EQ(part.lines[0].at(0) + "," + part.lines[0].at(1), "\"linear sample, two fields\"");
    // The touchdown's record, then one line per measurement.
    EXPECT_EQ(part.Number(1, "Transport Action"), 2);
    for (std::size_t i : {2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(part.Number(i, "Transport Action"), 1);
        const double field = part.Number(i, "Magnetic Field (Oe)");
        EXPECT_NEAR(field, i == 2 ? 2000 : -3000, 1);
        // Within the line's own standard error, which the detection's noise
        // floor sets (about a microemu), far above the sample's.
        const double error = part.Number(i, "M. Std. Err. (emu)");
        EXPECT_LT(error, 5e-6);
        // At 2000 Oe, for example, the moment must lie within five standard errors of 4e-4 emu.
        EXPECT_NEAR(part.Number(i, "Moment (emu)"), kChi * field, 5 * error);
    }
    EXPECT_THAT(progress, Contains(HasSubstr("VSMLS 1 0 0 0 0 0")));
    EXPECT_THAT(statusTexts, Contains("Using Standalone Locate Command"));
}

TEST_P(SequenceRunTest, AnUncenteredSampleRefusesTheSequenceWithAHint) {
    // There is no CENTER line before the measurement, so the error must also name the line that
    // would fix it.
    const std::string error =
        Run({R"(VSMCO 1 2129927 0 1 0 2 40 1 0 2 0 "A/C,0,10,10,0" "V/M,0," )"});
    EXPECT_THAT(error, HasSubstr("The Sample must be centered before measuring."));
    EXPECT_THAT(error, HasSubstr("CENTER TOUCHDOWN"));
}

TEST_P(SequenceRunTest, ACancelStopsTheMeasurementAndKeepsWhatWasWritten) {
    const fs::path file = dir / "cancel.dat";
    // The cancel fires on the progress text of the second, 60 s measurement only, so the first
    // measurement finishes and WAITFOR never starts.
    const std::string error = Run(
        {
            "CENTER TOUCHDOWN",
            "VSMDF \"" + file.string() + "\" 0 0 \"Cancelled\"",
            R"(VSMCO 1 2129927 0 1 0 2 40 1 0 2 0 "A/C,0,10,10,0" "V/M,0," )",
            // 60 s averaging: cancelled while it runs.
            R"(VSMCO 1 2129927 0 1 0 2 40 60 0 2 0 "A/C,0,10,10,0" "V/M,0," )",
            "WAITFOR 100",
        },
        "VSMCO 1 2129927 0 1 0 2 40 60");
    // A cancel is not an error: Run returns an empty string and the cancelled flag tells why the
    // run stopped.
    EXPECT_EQ(error, "");
    EXPECT_TRUE(cancelled);
    EXPECT_THAT(progress, Not(Contains(HasSubstr("WAITFOR"))));
    EXPECT_THAT(statusTexts, Contains("Stopping Measuring"));
    EXPECT_THAT(statusTexts, Contains("Lowering and shutting off motor, please wait"));
    const DataPart part = ReadDataFile(file);
    ASSERT_EQ(part.lines.size(), 1u)
        << "the first measurement stays, the cancelled one is not written";
    EXPECT_EQ(part.Number(0, "Transport Action"), 1);
}

// Everything simulated, the controller too: the option's hold-offs cannot
// reach a controller, so the sequence runs as the host's own and still waits
// for each measurement.
TEST_P(SequenceRunTest, WithEverythingSimulatedEachMeasurementHoldsTheSequence) {
    options.simulate = 31;
    const fs::path file = dir / "simulated.dat";
    const std::string error = Run({
        "VSMDF \"" + file.string() + "\" 0 0 \"Simulated\"",
        "FIELD 1000 100",
        "WAITFOR 2",
        R"(VSMCO 1 2129927 0 1 0 2 40 1 0 2 0 "A/C,0,10,10,0" "V/M,0," )",
        "FIELD 5000 100",
        "WAITFOR 2",
        R"(VSMCO 1 2129927 0 1 0 2 40 1 0 2 0 "A/C,0,10,10,0" "V/M,0," )",
    });
    ASSERT_EQ(error, "");
    const DataPart part = ReadDataFile(file);
    ASSERT_EQ(part.lines.size(), 2u) << "both measurements end before Uninstall";
    EXPECT_NEAR(part.Number(0, "Magnetic Field (Oe)"), 1000, 1);
    EXPECT_NEAR(part.Number(1, "Magnetic Field (Oe)"), 5000, 1);
    // No box asking to force deactivation and no cancel status, so the sequence ended on its own
    // before Uninstall.
    EXPECT_THAT(boxTexts, Not(Contains(HasSubstr("Force Deactivate?"))));
    EXPECT_THAT(statusTexts, Not(Contains("Measure cancelled by user")));
}

// The name generator makes each platform the test name's suffix, e.g.
// Platforms/SequenceRunTest.ASequence…/cryx.
INSTANTIATE_TEST_SUITE_P(Platforms, SequenceRunTest, ::testing::Values("cryx", "glacient"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vsm::test
