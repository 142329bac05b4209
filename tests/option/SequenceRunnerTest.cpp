/*
 * Runs sequence lines of each of the option's command kinds through a SequenceRunner and checks
 * what it hands over and what it releases. The runner runs on the Cryx platform with a centered
 * sample, recording measurement and locate threads, a recording controller and real data files in
 * a fresh directory. A line is either handed to a thread that holds the sequence or released by
 * the runner with one "HOLDOFF -1"; a continuous measurement does both. The tests count these
 * releases to show each line is released once. The manual clock advances by itself, so waits
 * inside the runner end without real time passing.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/calibration/CalibrationRecords.h"
#include "controller/IControllerChannel.h"
#include "measure/DataFiles.h"
#include "option/SequenceRunner.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"
#include "positioning/CenteringState.h"
#include "sequence/HysteresisFieldCmd.h"
#include "sequence/HysteresisTemprCmd.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The default lines of each kind (platform 1), with their StartStop and type
// at the fifth and fourth item.
constexpr const char* kSingle = R"(1 2129927 0 1 0 2 40 1 0 2 0 "A/C,0,10,10,0" "V/M,0," )";
// Differs from kSingle in the fourth item and in the first field of the quoted A/C group.
constexpr const char* kContinuous = R"(1 2129927 0 0 0 2 40 1 0 2 0 "A/C,1,10,10,0" "V/M,0," )";
// The fifth item set to 1 makes this a stop line.
constexpr const char* kStop = R"(1 2129927 0 0 1 2 40 1 0 2 0 "A/C,1,10,10,0" "V/M,0," )";
// The 17th item, 10, is the one the zero-rate refusal case sets to 0. kFieldSteps differs from
// this line in the fourth item and in the 22nd, which is 0 there instead of 2.
constexpr const char* kFieldLoop =
    R"(1 2129927 0 0 0 2 40 1 0 2 0 1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 0 "A/C,1,10,10,0" "V/M,0," )";
constexpr const char* kFieldSteps =
    R"(1 2129927 0 1 0 2 40 1 0 2 0 1 6 -5000 0 5000 10 1 25 50 0 0 0 0 1 0 "A/C,1,10,10,0" "V/M,0," )";
// Starts at 500, above the 400 the controller reports as its highest temperature.
constexpr const char* kTemperatureFrom500 =
    R"(1 2129927 0 0 0 2 40 1 0 2 0 500 10 1 1 25 50 0 2 0 1 0 "A/C,1,10,10,0" "V/M,0," )";

class RecordingThreads final : public ISequenceThreads {
  public:
    // Records each request together with whether the runner wants the sequence held until it ends.
    void RequestMeasurement(const MeasureRequest& r, bool waiting) override {
        requests.push_back(r);
        waitingFlags.push_back(waiting);
    }
    void CancelMeasurement() override { ++cancels; }
    void StopWaiting() override { ++stopWaiting; }
    bool RunningContinuous() const override { return continuous; }
    void SetPendingLocate(int kind) override { pendingLocates.push_back(kind); }
    void RequestLocate(const LocateRequest& r) override { locates.push_back(r); }

    std::vector<MeasureRequest> requests;
    std::vector<bool> waitingFlags;
    int cancels = 0, stopWaiting = 0;
    bool continuous = false;
    std::vector<int> pendingLocates;
    std::vector<LocateRequest> locates;
};

class RecordingController final : public IControllerChannel {
  public:
    int SendCommand(const std::string& command, std::string& reply) override {
        commands.push_back(command);
        reply.clear();
        // Only the temperature limits query gets an answer. Its second field, 400, is the upper
        // limit the sweep test expects as the clamp.
        if (command == "$LIMITS? TEMP 1") reply = "1.9,400,0.001";
        return 0;
    }
    int ReadSystemStatus(int&, int&, int&, int&) override { return 1; }
    // When unset, the runner's own default decides whether a sequence is running.
    bool SequenceRunning(bool byDefault) override { return sequence.value_or(byDefault); }
    std::string ControllerTimeText() override { return "123.500"; }
    // Counts exact release commands only.
    int Holdoffs() const {
        return static_cast<int>(std::count(commands.begin(), commands.end(), "HOLDOFF -1"));
    }
    std::vector<std::string> commands;
    std::optional<bool> sequence;
};

struct NoHost final : IDataFileHost {
    std::string Title() override { return ""; }
    void DataFileChosen(const std::string&) override {}
    void SelectMomentUnits(int) override {}
    void ShowSample(const TSampleDescription&) override {}
};

class SequenceRunnerTest : public ::testing::Test {
  protected:
    SequenceRunnerTest() {
        // With auto-advance, every wait on the manual clock moves time forward, so a runner that
        // waits for a stop ends without real delay.
        clock.SetAutoAdvance(true);
        paths.EnsureLayout(nullptr);
        ctx.platformKind = Platform::Cryx;
        // A set location with a sample offset of 35 counts as centered and leaves touchdowns
        // enabled.
        ctx.SampleLocation = 30.0;
        coil.SampleOffset = 35;
        // The data file time stamp is fixed at 10 and no modules are reported, so the headers do
        // not vary.
        files = std::make_unique<TDataFiles>(
            TDataFilesEnvironment{.platform = Platform::Cryx,
                                  .system = ctx.Settings.SystemData,
                                  .paths = paths,
                                  .status = status,
                                  .clock = clock,
                                  .versionText = "Release 1.0.0 Build 1",
                                  .timeStamp = [] { return 10.0; },
                                  .modules = [] { return THeaderModules{}; },
                                  .host = host});
        // Controller and data files are reached through lambdas, so the runner fetches them at
        // each call.
        runner = std::make_unique<SequenceRunner>(
            SequenceRunnerInputs{.ctx = ctx,
                                 .clock = clock,
                                 .loop = nullptr,
                                 .status = status,
                                 .paths = &paths,
                                 .controller = [this] { return &controller; },
                                 .threads = threads,
                                 .centering = centering,
                                 .coil = coil,
                                 .files = [this] { return files.get(); }});
    }
    ~SequenceRunnerTest() override { fs::remove_all(dir); }

    void Run(SeqCmdKind kind, const std::string& params) {
        // Every line returns 0, refused or not; refusals show only in status lines and releases.
        EXPECT_EQ(runner->Run(static_cast<int>(kind), params, SequenceDefaults{}), 0);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& l : recorder.Lines()) out.push_back(l.text);
        return out;
    }
    std::string Read(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir = FreshTestDir("seqrun");
    Paths paths{dir};
    ManualClock clock;
    StatusSink status;
    StatusRecorder recorder{status};
    OptionContext ctx;
    TCoilCalibration coil;
    CenteringState centering;
    RecordingThreads threads;
    RecordingController controller;
    NoHost host;
    std::unique_ptr<TDataFiles> files;
    std::unique_ptr<SequenceRunner> runner;
};

TEST_F(SequenceRunnerTest, MeasureLinesHandOverOrReleaseExactlyOnce) {
    // A single measurement is handed over with waiting set and is not released here. A continuous
    // one is handed over without waiting, released at once, and turns auto-centering on.
    Run(SeqCmdKind::Measure, kSingle);
    ASSERT_EQ(threads.requests.size(), 1u);
    EXPECT_TRUE(threads.waitingFlags[0]) << "a single measurement holds the sequence";
    EXPECT_EQ(controller.Holdoffs(), 0);
    EXPECT_EQ(threads.requests[0].HysteresisType, 0);
    EXPECT_EQ(threads.requests[0].Interactive, 0);
    EXPECT_NE(threads.requests[0].DataFlags & DefaultDataFlags(Platform::Cryx), 0);
    EXPECT_THAT(Texts(), Contains("Running Single Measure"));

    Run(SeqCmdKind::Measure, kContinuous);
    ASSERT_EQ(threads.requests.size(), 2u);
    EXPECT_FALSE(threads.waitingFlags[1]) << "a continuous one lets the sequence go on";
    EXPECT_EQ(controller.Holdoffs(), 1);
    EXPECT_EQ(centering.Auto().mode, 1);
    EXPECT_THAT(Texts(), Contains("Starting Continuous Measuring"));
}

TEST_F(SequenceRunnerTest, AStopLineWhileIdleOnlyReleases) {
    Run(SeqCmdKind::Measure, kStop);
    // While idle, a stop line hands nothing over: it releases the sequence and tells waiting
    // threads to stop, but announces no stop.
    EXPECT_THAT(threads.requests, IsEmpty());
    EXPECT_EQ(controller.commands, std::vector<std::string>{"HOLDOFF -1"});
    EXPECT_THAT(Texts(), Not(Contains("Stopping Measuring")));
    EXPECT_EQ(threads.stopWaiting, 1);

    // While measuring, the stop is announced and released again, two releases in all.
    ctx.MeasuringState = 1;
    Run(SeqCmdKind::Measure, kStop);
    EXPECT_THAT(Texts(), Contains("Stopping Measuring"));
    EXPECT_EQ(controller.Holdoffs(), 2);
}

TEST_F(SequenceRunnerTest, AKindThatIsNoneOfTheSevenIsRefusedAndReleased) {
    // A kind outside the seven is refused with a status line and released once, yet still returns
    // 0.
    EXPECT_EQ(runner->Run(9, kSingle, SequenceDefaults{}), 0);
    EXPECT_THAT(threads.requests, IsEmpty());
    EXPECT_EQ(controller.commands, std::vector<std::string>{"HOLDOFF -1"});
    EXPECT_THAT(Texts(), Contains("Not a sequence command of the option: 9"));
}

TEST_F(SequenceRunnerTest, RefusalsReleaseTheSequenceAndHandNothingOver) {
    struct Case {
        const char* name;
        SeqCmdKind kind;
        std::string params;
        bool centered;
        std::string text;
    };
    // Each case starts from cleared recorders, and an uncentered sample is NO_VALUE. The zero-rate
    // case checks only that nothing is handed over and that there is one release.
    const Case cases[] = {
        {"measure, not centered", SeqCmdKind::Measure, kSingle, false,
         "The Sample must be centered before measuring."},
        {"field loop, not centered", SeqCmdKind::HysteresisField, kFieldLoop, false,
         "The Sample must be centered before measuring."},
        {"temperature, not centered", SeqCmdKind::HysteresisTempr, kTemperatureFrom500, false,
         "The Sample must be centered before measuring."},
        {"a line cut short", SeqCmdKind::Measure, "1 2129927 0 1 0 2 40", true,
         "Unable to read the VSMCO line, skipping it."},
        {"a field loop with no items", SeqCmdKind::HysteresisField, "", true,
         "Unable to read the VSMMH line, skipping it."},
        {"a field loop with a zero rate", SeqCmdKind::HysteresisField,
         R"(1 2129927 0 0 0 2 40 1 0 2 0 1 6 -5000 0 5000 0 1 25 50 0 2 0 0 1 0 "A/C,1,10,10,0" "V/M,0," )",
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.commands.clear();
        threads.requests.clear();
        ctx.SampleLocation = c.centered ? 30.0 : NO_VALUE;
        recorder.Clear();
        Run(c.kind, c.params);
        EXPECT_THAT(threads.requests, IsEmpty());
        EXPECT_EQ(controller.Holdoffs(), 1);
        if (!c.text.empty()) {
            EXPECT_THAT(Texts(), Contains(c.text));
        }
    }
}

TEST_F(SequenceRunnerTest, AMeasurementThatWillNotStopSkipsTheSweep) {
    ctx.MeasuringState = 1;  // never ends: no thread behind the recorder
    Run(SeqCmdKind::HysteresisField, kFieldLoop);
    EXPECT_THAT(threads.requests, IsEmpty());
    // The runner keeps cancelling while the auto-advancing clock passes at least 30 s, then gives
    // up and releases.
    EXPECT_GE(threads.cancels, 30);
    EXPECT_EQ(controller.Holdoffs(), 1);
    EXPECT_THAT(Texts(),
                Contains("Unable to stop the current measurement, skipping Hysteresis command."));
    EXPECT_GE(ToMilliseconds(clock.Now()), 30000);
}

TEST_F(SequenceRunnerTest, SweepsHandOverTheirKindAndCommand) {
    // A field loop whose fourth item is 0 is a continuous sweep of type 1 with one repetition, and
    // the runner asks the controller for the field limits first.
    Run(SeqCmdKind::HysteresisField, kFieldLoop);
    ASSERT_EQ(threads.requests.size(), 1u);
    const MeasureRequest& loop = threads.requests[0];
    EXPECT_EQ(loop.HysteresisType, 1);
    EXPECT_EQ(loop.Hysteresis, 1) << "a continuous sweep";
    ASSERT_TRUE(loop.FieldSweep);
    EXPECT_EQ(loop.FieldSweep->Repetitions, 1);
    EXPECT_TRUE(threads.waitingFlags[0]);
    EXPECT_THAT(controller.commands, Contains("$LIMITS? FIELD 1"));

    Run(SeqCmdKind::HysteresisField, kFieldSteps);
    ASSERT_EQ(threads.requests.size(), 2u);
    EXPECT_EQ(threads.requests[1].Hysteresis, 3) << "step mode 0";

    Run(SeqCmdKind::HysteresisTempr, kTemperatureFrom500);
    ASSERT_EQ(threads.requests.size(), 3u);
    const MeasureRequest& mt = threads.requests[2];
    EXPECT_EQ(mt.HysteresisType, 2);
    ASSERT_TRUE(mt.TemperatureSweep);
    EXPECT_EQ(mt.TemperatureSweep->StartTempr, 400) << "clamped to the highest temperature";
    // All three sweeps are held by the thread, so none is released here.
    EXPECT_EQ(controller.Holdoffs(), 0);
}

TEST_F(SequenceRunnerTest, LocateLinesGoToTheLocateThreadOrWaitForTheMeasurement) {
    controller.sequence = false;
    // With no sequence running, the locate line does nothing but release.
    Run(SeqCmdKind::Locate, "1 0 0 0 0 0");
    EXPECT_THAT(threads.locates, IsEmpty());
    EXPECT_EQ(controller.Holdoffs(), 1) << "the branch that does nothing still releases";

    controller.sequence = true;
    Run(SeqCmdKind::Locate, "1 0 0 0 0 0");
    ASSERT_EQ(threads.locates.size(), 1u);
    EXPECT_EQ(threads.locates[0].kind, 1);
    EXPECT_EQ(controller.Holdoffs(), 1) << "the locate thread releases";
    EXPECT_THAT(Texts(), Contains("Using Standalone Locate Command"));

    // Without a sample offset, the locate is refused with a touchdown warning and released.
    coil.SampleOffset = NO_VALUE;
    Run(SeqCmdKind::Locate, "1 0 0 0 0 0");
    EXPECT_EQ(threads.locates.size(), 1u);
    EXPECT_EQ(controller.Holdoffs(), 2);
    EXPECT_THAT(Texts(), Contains(HasSubstr("Touchdowns are disabled")));

    ctx.MeasuringState = 1;
    threads.continuous = true;
    // While a continuous measurement runs, the locate of kind 4 is left pending for it. Its items
    // show up in the status lines as location 12.5 mm, auto-centering mode 1, dt 5, dT 2 and dH 0.
    Run(SeqCmdKind::Locate, "4 12.5 1 5 2 0");
    EXPECT_THAT(threads.pendingLocates, ElementsAre(4));
    EXPECT_EQ(threads.locates.size(), 1u);
    EXPECT_EQ(controller.Holdoffs(), 3);
    EXPECT_THAT(Texts(), Contains("Moving sample to location 12.500 mm"));
    EXPECT_THAT(Texts(), Contains("Enabling Autocenter dt = 5.00, dT = 2, dH = 0"));
    EXPECT_EQ(centering.Auto().mode, 1);
    EXPECT_EQ(centering.Auto().timeThreshold, 5);
}

TEST_F(SequenceRunnerTest, DatafileLinesNeverTruncateAFile) {
    const fs::path file = dir / "run.dat";
    // Action 0 on a new name creates the file and makes it current.
    Run(SeqCmdKind::Datafile, "\"" + file.string() + "\" 0 0 \"First\"");
    EXPECT_EQ(files->CurrentDataFile(), file.string());
    ASSERT_EQ(files->AppendDataLine(false, file.string(), AppendKind::Data, "1,2,3"), 0);
    const std::string before = Read(file);

    // New-file action on an existing name: the next free number.
    Run(SeqCmdKind::Datafile, "\"" + file.string() + "\" 0 0 \"Second\"");
    EXPECT_EQ(files->CurrentDataFile(), (dir / "run_00001.dat").string());
    // Any other action appends, also one that is not 1.
    Run(SeqCmdKind::Datafile, "\"" + file.string() + "\" 0 2 \"\"");
    EXPECT_EQ(files->CurrentDataFile(), file.string());
    // The append left the earlier contents untouched, and the switch is logged in the change log.
    EXPECT_EQ(Read(file), before);
    EXPECT_THAT(Read(dir / "VSM" / "LogFiles" / "VsmChangeLog.txt"),
                HasSubstr("Sequence Changing Datafile to: " + file.string()));

    // Not a data file: the current one stays.
    const fs::path other = dir / "notes.txt";
    std::ofstream(other) << "shopping list\n";
    Run(SeqCmdKind::Datafile, "\"" + other.string() + "\" 0 1 \"\"");
    EXPECT_EQ(files->CurrentDataFile(), file.string());
    EXPECT_THAT(Texts(), Contains(HasSubstr("Not a VSM Datafile")));
    // Each of the four datafile lines released the sequence once, the refused one included.
    EXPECT_EQ(controller.Holdoffs(), 4);
}

TEST_F(SequenceRunnerTest, CommentLinesWriteTheCommentWithTheControllerTime) {
    const fs::path file = dir / "c.dat";
    Run(SeqCmdKind::Datafile, "\"" + file.string() + "\" 0 0 \"\"");
    // An empty comment writes nothing. A non-empty one is written quoted, followed by the
    // controller time and CRLF.
    Run(SeqCmdKind::Comment, "\"\"");
    Run(SeqCmdKind::Comment, "\"cooled, field 0\"");
    const std::string text = Read(file);
    EXPECT_THAT(text, HasSubstr("\"cooled, field 0\",123.500\r\n"));
    EXPECT_EQ(text.find("\"\",123.500"), std::string::npos) << "an empty comment writes nothing";
    // Each of the three lines released the sequence once.
    EXPECT_EQ(controller.Holdoffs(), 3);
}

}  // namespace
}  // namespace vsm::test
