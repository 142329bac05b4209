// The option's windows as a host with a screen gets them, through the
// plug-in on the emulated instrument: the host's views receive the models,
// and the operator's actions on them centre the sample, measure it and
// choose a data file.

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/ExampleRoot.h"
#include "host/HostRuntime.h"
#include "host/OptionSession.h"
#include "host/sequence/SequenceEngine.h"
#include "host/sequence/SequenceScript.h"
#include "measure/MeasurementRecords.h"
#include "platform/StatusSink.h"
#include "tests/support/TestSupport.h"
#include "ui/CenteringWindow.h"
#include "ui/ControlCenterWindow.h"
#include "ui/ErrorCount.h"
#include "ui/MeasureDialog.h"
#include "ui/StatusLine.h"
#include "ui/StatusLog.h"
#include "ui/WindowMessages.h"
#include "ui/WindowViews.h"

namespace vsm::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kChi = 2e-7;  // emu/Oe

// The views a GUI gives, recording what the option asks of them. The models
// are dropped at Close, as a real view must drop them.
class RecordingViews final : public IWindowViews {
  public:
    void Open(const OptionWindowModels& m) override {
        models = m;
        ++opened;
    }
    void Show(OptionWindow w) override { shown.push_back(w); }
    void Changed() override { ++changes; }
    void Close() override {
        models = {};
        ++closed;
    }
    std::optional<std::string> ChooseDataFile(const std::string& folder,
                                              const std::string&) override {
        dialogFolders.push_back(folder);
        return chosenFile;
    }
    std::optional<std::string> AskDatafileTitle() override { return title; }
    std::optional<TSampleDescription> AskSampleProperties(const TSampleDescription& s) override {
        if (!material) return std::nullopt;
        TSampleDescription out = s;
        out.sMaterial = *material;
        return out;
    }

    OptionWindowModels models;
    int opened = 0, closed = 0, changes = 0;
    std::vector<OptionWindow> shown;
    std::vector<std::string> dialogFolders;
    std::optional<std::string> chosenFile, title, material;
};

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OptionWindowsTest : public ::testing::Test {
  protected:
    OptionWindowsTest() {
        host::LayOutExampleRoot(host::ExamplesFolder(), dir / "root");
        std::ofstream(dir / "linear.ini")
            << "[SAMPLE]\nMODEL = LINEAR\nCHI = " << kChi << "\nNOISE = 1e-8\n";
        options.platform = "cryx";
        options.clock = "virtual";
        options.root = (dir / "root").string();
        options.sample = (dir / "linear.ini").string();
        options.plugin = VSM_PLUGIN_FILE;
    }
    ~OptionWindowsTest() override { fs::remove_all(dir); }

    // Runs the host loop for `seconds` of instrument time, or until `done`.
    static void Pump(
        HostRuntime& runtime, double seconds,
        const std::function<bool()>& done = [] { return false; }) {
        const Duration deadline = runtime.GetClock().DeadlineIn(
            std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
        while (!done() && runtime.GetClock().Now() < deadline)
            runtime.Loop().WaitAndProcess(
                std::min(deadline, runtime.GetClock().DeadlineIn(std::chrono::seconds(1))));
    }

    std::int32_t MenuId(OptionSession& session, const std::string& text) {
        for (const auto& m : session.Host().Menus())
            if (m.text == text) return m.id;
        ADD_FAILURE() << "no menu item " << text;
        return 0;
    }

    fs::path dir = FreshTestDir("optwin");
    HostOptions options;
    RecordingViews views;
};

TEST_F(OptionWindowsTest, TheOperatorCentresTheSampleAndMeasuresItFromTheWindows) {
    HostRuntime runtime(options);
    runtime.UseWindowViews(&views);
    OptionSession session(runtime);
    session.Install();
    ASSERT_TRUE(session.WaitForBringUp(std::chrono::seconds(300)));
    ASSERT_EQ(views.opened, 1);
    EXPECT_THAT(views.shown, ElementsAre(OptionWindow::ControlCenter, OptionWindow::StatusLog));
    ASSERT_NE(views.models.measure, nullptr);
    ASSERT_NE(views.models.controlCenter, nullptr);
    ASSERT_NE(views.models.statusLog, nullptr);
    EXPECT_EQ(views.models.controlCenter->Caption(), "VSM [No Datafile]");
    // The chamber's temperature, its status and the chamber's state.
    EXPECT_EQ(views.models.controlCenter->InstallText(), "300.00K, Stable, Purged and sealed");
    EXPECT_EQ(views.models.controlCenter->Status().Caption(), "VSM Ready");

    std::int32_t value = 0;
    session.Option().CommandMessage(MenuId(session, "&Measure,VSM &Measure..."), 0, 0, value);
    session.Option().CommandMessage(MenuId(session, "&Measure,VSM &Center Sample..."), 0, 0, value);
    EXPECT_THAT(views.shown, ElementsAre(OptionWindow::ControlCenter, OptionWindow::StatusLog,
                                         OptionWindow::Measure, OptionWindow::CenterSample));

    // Shown: the calibration's frequencies, the settings' centring thresholds,
    // and touchdown centring offered (the coil knows its sample offset).
    MeasureDialog& measure = *views.models.measure;
    EXPECT_THAT(measure.frequencyItems, ElementsAre("40", "20", "80", "10"));
    EXPECT_EQ(measure.deltaTime, "10");
    EXPECT_EQ(measure.deltaTemperature, "10");
    EXPECT_TRUE(measure.touchdownChoiceEnabled);
    EXPECT_TRUE(measure.touchdownCentering);

    // Not centred yet: the dialog refuses.
    EXPECT_FALSE(measure.PressStart());
    EXPECT_THAT(BoxTexts(runtime.Boxes()),
                Contains("The Sample must be centered before measuring."));

    CenteringWindow* centering = views.models.centering();
    ASSERT_NE(centering, nullptr);
    centering->ChooseMethod(CenteringWindow::Touchdown);
    centering->Start();
    // The centre found is shown in the window, with 3 decimals.
    const std::string location = centering->LocationText();
    ASSERT_EQ(location.size() - location.find('.'), 4u) << location;
    EXPECT_GT(std::stod(location), 0);

    session.Rig().Model().SetField(2000, 100, 0, 0);
    Pump(runtime, 40);
    measure.continuous = false;
    measure.duration = "2";
    ASSERT_TRUE(measure.PressStart());
    EXPECT_EQ(measure.StartCaption(), "Stop");
    const int changesBefore = views.changes;
    Pump(runtime, 300, [&] { return measure.StartCaption() == "Start"; });
    // The thread's results and stop came back through the loop to the model.
    EXPECT_GT(views.changes, changesBefore);
    EXPECT_EQ(measure.StartCaption(), "Start");
    ASSERT_NE(measure.momentText, "-----");
    EXPECT_NEAR(std::stod(measure.momentText), kChi * 2000, 2e-5);
    EXPECT_NEAR(std::stod(measure.fieldText), 2000, 1);

    // Without a chosen file the measurement went to the default one, which
    // the control center now names.
    EXPECT_EQ(views.models.controlCenter->Caption(), "VSM [VsmDefault.dat]");
    EXPECT_EQ(views.models.controlCenter->DatafileText(), "VsmDefault.dat");
    EXPECT_THAT(ReadText(dir / "root" / "Data" / "VsmDefault.dat"), HasSubstr("[Data]"));

    Pump(runtime, 5);
    std::string error;
    ASSERT_TRUE(session.Uninstall(error)) << error;
    EXPECT_EQ(views.closed, 1);
    EXPECT_EQ(views.models.measure, nullptr);
}

TEST_F(OptionWindowsTest, ANewDataFileIsChosenThroughTheHostsDialogs) {
    HostRuntime runtime(options);
    runtime.UseWindowViews(&views);
    OptionSession session(runtime);
    session.Install();
    ASSERT_TRUE(session.WaitForBringUp(std::chrono::seconds(300)));
    ControlCenterWindow& center = *views.models.controlCenter;

    // A cancelled sample dialog keeps the previous (no) data file.
    views.chosenFile = (dir / "chosen.dat").string();
    views.title = "Ferrite rod";
    center.PressBrowse();
    EXPECT_EQ(center.DatafileText(), "");
    EXPECT_FALSE(fs::exists(dir / "chosen.dat"));

    views.material = "ferrite";
    center.PressBrowse();
    EXPECT_EQ(center.DatafileText(), "chosen.dat");
    EXPECT_EQ(center.TitleText(), "Ferrite rod");
    EXPECT_EQ(center.Caption(), "VSM [chosen.dat]");
    EXPECT_EQ(center.Sample().sMaterial, "ferrite");
    const std::string header = ReadText(dir / "chosen.dat");
    EXPECT_THAT(header, HasSubstr("TITLE,Ferrite rod"));
    EXPECT_THAT(header, HasSubstr("ferrite"));
    // The choice is remembered for the next dialog.
    EXPECT_THAT(ReadText(dir / "root" / "VSM" / "System" / "Preferences.txt"),
                HasSubstr("chosen.dat"));

    // Units: the measure dialog follows and the settings keep the choice.
    center.SelectUnits(1);
    EXPECT_EQ(center.Units(), 1);
    EXPECT_EQ(views.models.measure->unitLabel, "Am2");
    EXPECT_THAT(ReadText(dir / "root" / "VSM" / "System" / "Vsm.ini"),
                HasSubstr("MOMENT UNITS=1 ; 0-emu 1-Am2 -- modified"));

    // A sequence's file is shown on the Data File page and remembered; it is
    // written in the units of the moment (Am2).
    const fs::path fromSequence = dir / "sequence.dat";
    host::SequenceEngine engine(session, runtime, [](const std::string&) {});
    engine.Run(host::ParseSequenceScript(
        {"CENTER TOUCHDOWN", "VSMDF \"" + fromSequence.string() + "\" 0 0 \"From a sequence\""}));
    EXPECT_EQ(center.DatafileText(), "sequence.dat");
    EXPECT_EQ(center.PathText(), dir.string());
    EXPECT_EQ(center.Caption(), "VSM [sequence.dat]");
    EXPECT_THAT(ReadText(dir / "root" / "VSM" / "System" / "Preferences.txt"),
                HasSubstr("sequence.dat"));

    // Choosing that file again in emu switches to its units without a question.
    center.SelectUnits(0);
    runtime.Boxes().Clear();
    views.chosenFile = fromSequence.string();
    center.PressBrowse();
    EXPECT_EQ(center.Units(), 1);
    EXPECT_EQ(views.models.measure->unitLabel, "Am2");
    EXPECT_EQ(center.TitleText(), "From a sequence");
    EXPECT_THAT(BoxTexts(runtime.Boxes()), ::testing::IsEmpty());

    std::string error;
    ASSERT_TRUE(session.Uninstall(error)) << error;
}

TEST_F(OptionWindowsTest, ASequencesMeasurementShowsItsSettingsInTheMeasureDialog) {
    HostRuntime runtime(options);
    runtime.UseWindowViews(&views);
    OptionSession session(runtime);
    session.Install();
    ASSERT_TRUE(session.WaitForBringUp(std::chrono::seconds(300)));
    MeasureDialog& measure = *views.models.measure;
    ASSERT_TRUE(measure.continuous);
    ASSERT_THAT(views.shown, Not(Contains(OptionWindow::Measure)));

    // Single, 1.5 mm, the calibration's frequency (0), 3 s, fixed range 2,
    // centring off with its thresholds.
    host::SequenceEngine engine(session, runtime, [](const std::string&) {});
    engine.Run(host::ParseSequenceScript(
        {"CENTER TOUCHDOWN", R"(VSMCO 1 2129927 0 1 0 1.5 0 3 0 0 2 "A/C,0,30,5,100" "V/M,0," )"}));
    EXPECT_THAT(views.shown, Contains(OptionWindow::Measure));
    EXPECT_FALSE(measure.continuous);
    EXPECT_EQ(measure.amplitude, "1.5");
    EXPECT_EQ(measure.frequency, "40");
    EXPECT_EQ(measure.duration, "3");
    EXPECT_EQ(measure.ranging, MeasureDialog::Ranging::Fixed);
    EXPECT_EQ(measure.rangeIndex, 2);
    EXPECT_FALSE(measure.touchdownCentering);
    EXPECT_EQ(measure.deltaTime, "30");
    EXPECT_EQ(measure.deltaTemperature, "5");
    EXPECT_EQ(measure.deltaField, "100");
    EXPECT_EQ(measure.StartCaption(), "Start") << "the single measurement has ended";
    ASSERT_NE(measure.momentText, "-----");

    std::string error;
    ASSERT_TRUE(session.Uninstall(error)) << error;
}

// The motor's drive goes off under a continuous measurement, with no
// emergency: the measurement thread reacts as to a motor fault.
TEST_F(OptionWindowsTest, AMotorThatStopsUnderAMeasurementStopsItAsAMotorFault) {
    HostRuntime runtime(options);
    runtime.UseWindowViews(&views);
    OptionSession session(runtime);
    session.Install();
    ASSERT_TRUE(session.WaitForBringUp(std::chrono::seconds(300)));
    host::SequenceEngine engine(session, runtime, [](const std::string&) {});
    engine.Run(host::ParseSequenceScript({"CENTER TOUCHDOWN"}));
    MeasureDialog& measure = *views.models.measure;
    measure.continuous = true;
    ASSERT_TRUE(measure.PressStart());
    Pump(runtime, 10);
    ASSERT_EQ(measure.StartCaption(), "Stop");

    ASSERT_NE(session.EmulatedBus(), nullptr);
    session.EmulatedBus()->Motor().DropDrive();
    const auto said = [&](const std::string& text) {
        for (const auto& l : session.Status().Lines())
            if (l.text == text) return true;
        return false;
    };
    const std::string fault = "Motor fault detected! Measuring stopped!. Option must be restarted.";
    // The thread says it, then shows its box.
    Pump(runtime, 60, [&] {
        const auto boxes = BoxTexts(runtime.Boxes());
        return std::find(boxes.begin(), boxes.end(), fault) != boxes.end();
    });
    EXPECT_TRUE(said("Motor stopped while measuring"));
    EXPECT_TRUE(said("Stopping Measuring"));
    EXPECT_TRUE(said(fault));
    EXPECT_THAT(BoxTexts(runtime.Boxes()), Contains(fault));
    Pump(runtime, 10);
    EXPECT_EQ(measure.StartCaption(), "Start");
    // Nothing more runs until the option is restarted.
    EXPECT_FALSE(measure.PressStart());
    EXPECT_THAT(BoxTexts(runtime.Boxes()), Contains("Software is initializing, please wait"));

    std::string error;
    ASSERT_TRUE(session.Uninstall(error)) << error;
}

// High vacuum while the motor vibrates at 3 mm: the motor is held to 2 mm and
// the measure dialog shows it, so the next start does not drive it harder.
TEST_F(OptionWindowsTest, HighVacuumBringsTheDialogsAmplitudeDownTo2mm) {
    HostRuntime runtime(options);
    runtime.UseWindowViews(&views);
    OptionSession session(runtime);
    session.Install();
    ASSERT_TRUE(session.WaitForBringUp(std::chrono::seconds(300)));
    host::SequenceEngine engine(session, runtime, [](const std::string&) {});
    engine.Run(host::ParseSequenceScript({"CENTER TOUCHDOWN", "CHAMBER 5"}));
    MeasureDialog& measure = *views.models.measure;
    measure.amplitude = "3";
    ASSERT_TRUE(measure.PressStart());
    const std::string text =
        "High vacuum detected. Motor amplitude is reduced to 2mm to prevent motor overheating.";
    Pump(runtime, 120, [&] { return measure.amplitude == "2"; });
    EXPECT_EQ(measure.amplitude, "2");
    EXPECT_THAT(BoxTexts(runtime.Boxes()), Contains(text));
    measure.PressStart();  // stops
    Pump(runtime, 10);
    std::string error;
    ASSERT_TRUE(session.Uninstall(error)) << error;
}

// An emergency still pending at Uninstall is reported there, and its line
// reaches the log before the log closes.
TEST_F(OptionWindowsTest, AnEmergencyPendingAtUninstallReachesTheLog) {
    {
        HostRuntime runtime(options);
        OptionSession session(runtime);
        session.Install();
        ASSERT_TRUE(session.WaitForBringUp(std::chrono::seconds(300)));
        ASSERT_NE(session.EmulatedBus(), nullptr);
        session.EmulatedBus()->Detection().RaiseModuleEmergency(1);
        std::string error;
        ASSERT_TRUE(session.Uninstall(error)) << error;
    }
    EXPECT_THAT(ReadText(dir / "root" / "VSM" / "LogFiles" / "VsmLog.txt"), HasSubstr("Emcy 8,1 "));
}

TEST_F(OptionWindowsTest, AHostWithoutAScreenGetsTheStatusLogAndTheSampleQueuesWindow) {
    {
        HostRuntime runtime(options);
        OptionSession session(runtime);
        session.Install();
        ASSERT_TRUE(session.WaitForBringUp(std::chrono::seconds(300)));
        std::int32_t value = 0;
        session.Option().CommandMessage(MenuId(session, "&Help,About &VSM"), 0, 0, value);
        EXPECT_THAT(BoxTexts(runtime.Boxes()),
                    Contains("The About window is not available in this version."));

        // The sample queue asks through the option's message window, and its
        // busy state switches the option's menu items.
        const WindowHandle window = runtime.Loop().FindWindow("VSM Message Window");
        ASSERT_NE(window, 0);
        EXPECT_EQ(runtime.Loop().Send(window, Message{WindowMessage::QueryState, 0, 0, {}}), 1);
        auto enabled = [&](const std::string& text) {
            for (const auto& m : session.Host().Menus())
                if (m.text == text) return m.enabled;
            return false;
        };
        runtime.Loop().Send(window, Message{WindowMessage::QueueState, 4, 0, {}});
        EXPECT_FALSE(enabled("&Measure,VSM &Measure..."));
        EXPECT_FALSE(enabled("&Sample,VSM &Install/Remove..."));
        runtime.Loop().Send(window, Message{WindowMessage::QueueState, 7, 0, {}});
        EXPECT_TRUE(enabled("&Measure,VSM &Measure..."));
        EXPECT_TRUE(enabled("&Sample,VSM &Install/Remove..."));
        std::string error;
        ASSERT_TRUE(session.Uninstall(error)) << error;
    }
    const std::string log = ReadText(dir / "root" / "VSM" / "LogFiles" / "VsmLog.txt");
    // Date and time, the controller's time, the text; nothing after Uninstall began.
    EXPECT_THAT(log,
                ::testing::ContainsRegex(
                    R"([0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9.]+ VSM Ready)"));
    EXPECT_THAT(log, Not(HasSubstr("Lowering and shutting off motor")));
}

TEST_F(OptionWindowsTest, WithTracingOnTheDebugLogHoldsTheControllersExchangesAndTheStatusLines) {
    std::ofstream(dir / "root" / "VSM" / "System" / "Vsm.ini", std::ios::app) << "TRACE = GPIB\r\n";
    {
        HostRuntime runtime(options);
        OptionSession session(runtime);
        session.Install();
        ASSERT_TRUE(session.WaitForBringUp(std::chrono::seconds(300)));
        std::string error;
        ASSERT_TRUE(session.Uninstall(error)) << error;
    }
    const std::string trace = ReadText(dir / "root" / "VSM" / "LogFiles" / "VsmDebugLog.txt");
    EXPECT_THAT(trace, HasSubstr(" W: "));
    EXPECT_THAT(trace, HasSubstr("  VSM Ready\r\n"));
}

}  // namespace
}  // namespace vsm::test
