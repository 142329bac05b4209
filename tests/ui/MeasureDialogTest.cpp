// The measure dialog's logic: field limits and their messages, the Start
// guard chain, start, stop and pause, the shown results and the estimates.

#include <gtest/gtest.h>

#include "core/NoValue.h"
#include "core/RunState.h"
#include "measure/MeasureRunner.h"
#include "measure/MeasurementRecords.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/MessageLoop.h"
#include "platform/StatusSink.h"
#include "tests/support/TestSupport.h"
#include "ui/MeasureDialog.h"
#include "ui/MeasureDialogWindow.h"

namespace vsm::test {
namespace {

class MeasureDialogTest : public ::testing::Test {
  protected:
    // A ready system and a center at 7 let every Start guard pass unless a test changes them.
    MeasureDialogTest() {
        run.SystemReadyState = 0;
        run.SampleLocation = 7.0;
    }
    std::vector<std::string> Boxes() const { return BoxTexts(boxes); }

    RunState run;
    HeadlessMessageBoxes boxes;
    StatusSink status;
    StatusRecorder recorder{status};
    MeasureControl control;
    // These limits are the ones the field messages quote: amplitude 0.1 to 4 mm and frequency 10
    // to 100 Hz, with 40 Hz as the default.
    MeasureCalibration cal{.minAmplitude = 0.1,
                           .maxAmplitude = 4,
                           .minFrequency = 10,
                           .maxFrequency = 100,
                           .defaultFrequency = 40,
                           .preampGain = 100,
                           .momentCalFactor = 2};
    // With the defaults (no wizard, no sequence, a current data file, queue state 7), Start passes
    // without a question.
    bool wizard = false, sequence = false, haveFile = true;
    int queue = 7;
    std::vector<std::string> events;
    std::vector<MeasureRequest> started;
    MeasureDialog dialog{MeasureDialogInputs{
        .run = run,
        .boxes = boxes,
        .status = status,
        .control = control,
        .calibration = [this] { return cal; },
        .wizardVisible = [this] { return wizard; },
        .sampleQueueState = [this] { return queue; },
        .sequenceRunning = [this] { return sequence; },
        .dataFileCurrent = [this] { return haveFile; },
        .useDefaultDataFile = [this] { events.push_back("default file"); },
        .setAutoCentering =
            [this](bool on, double dT, double dK, double dH) {
                // std::to_string prints six decimals, which is why the expected event strings read
                // "5.000000" and so on.
                events.push_back("centering " + std::to_string(on) + " " + std::to_string(dT) +
                                 " " + std::to_string(dK) + " " + std::to_string(dH));
            },
        .startMeasurement =
            [this](const MeasureRequest& r) {
                events.push_back("start");
                started.push_back(r);
            }}};
};

TEST_F(MeasureDialogTest, EachFieldIsLimitedWithItsMessage) {
    struct Case {
        std::string MeasureDialog::*field;
        const char* text;
        const char* message;
        MeasureDialog::Tab tab;
        MeasureDialog::Field focus;
    };
    using D = MeasureDialog;
    const Case cases[] = {
        {&D::amplitude, "5", "Incorrect Amplitude [0.1 to 4 mm]", D::Tab::Advanced,
         D::Field::Amplitude},
        {&D::frequency, "abc", "Incorrect Frequency [10 to 100 Hz]", D::Tab::Advanced,
         D::Field::Frequency},
        {&D::interval, "3601", "Incorrect Interval [0 to 3600 sec]", D::Tab::Settings,
         D::Field::Interval},
        {&D::duration, "-1", "Incorrect Duration [0 to 750 sec]", D::Tab::Settings,
         D::Field::Duration},
        // Deltas keep the tab that was showing.
        {&D::deltaTime, "1441", "Invalid Delta Time [0.00 to 1440.00 min]", D::Tab::Settings,
         D::Field::DeltaTime},
        {&D::deltaTemperature, "x", "Invalid Delta Temperature [0.00 to 1000.00 K]",
         D::Tab::Settings, D::Field::DeltaTemperature},
        {&D::deltaField, "2000000", "Invalid Delta Field [0.00 to 1000000.00 Oe]", D::Tab::Settings,
         D::Field::DeltaField},
    };
    for (const Case& c : cases) {
        boxes.Clear();
        // Each case works on a copy of the untouched dialog, so one bad text never carries into
        // the next case.
        MeasureDialog fresh{dialog};
        fresh.*c.field = c.text;
        // A refused field must show one box, move to its tab and field, and leave the button on
        // "Start" with the parameters still editable.
        EXPECT_FALSE(fresh.PressStart()) << c.text;
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.message});
        EXPECT_EQ(fresh.SelectedTab(), c.tab) << c.message;
        EXPECT_EQ(fresh.Focused(), c.focus) << c.message;
        EXPECT_EQ(fresh.StartCaption(), "Start");
        EXPECT_TRUE(fresh.ParametersEnabled());
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(MeasureDialogTest, ALimitedAmplitudeStaysInTheRequest) {
    dialog.amplitude = "9";
    EXPECT_FALSE(dialog.PressStart());
    // Even though Start is refused, the request already clamps the amplitude of 9 to the maximum
    // of 4.
    EXPECT_EQ(dialog.Request().Amplitude, 4);
}

TEST_F(MeasureDialogTest, StartGuardsInOrder) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* box;
    };
    const Case cases[] = {
        {"initializing", [this] { run.SystemReadyState = 1; },
         "Software is initializing, please wait"},
        {"not centered", [this] { run.SampleLocation = NO_VALUE; },
         "The Sample must be centered before measuring."},
        {"wizard", [this] { wizard = true; },
         "You must close the Install/Remove Sample dialog before starting measurements"},
        {"queue busy", [this] { queue = 4; },
         "You must wait until the current Sample Queue action is complete before starting a "
         "measurement."},
        {"measuring", [this] { run.MeasuringState = 1; }, "A measurement is already running."},
    };
    // Each guard fails with every later one failing too: the first one speaks.
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        run.SystemReadyState = 0;
        run.SampleLocation = 7.0;
        wizard = false;
        queue = 7;
        run.MeasuringState = 0;
        // Applying case k and every later case means all guards from k onward fail at once. Only
        // the box of guard k may show, which proves the order.
        for (std::size_t j = k; j < std::size(cases); ++j) cases[j].arrange();
        boxes.Clear();
        EXPECT_FALSE(dialog.PressStart()) << cases[k].name;
        EXPECT_EQ(Boxes(), std::vector<std::string>{cases[k].box}) << cases[k].name;
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(MeasureDialogTest, StartSetsFileAndCenteringBeforeReleasingTheThread) {
    haveFile = false;
    dialog.deltaTime = "5";
    dialog.deltaTemperature = "2";
    dialog.deltaField = "100";
    ASSERT_TRUE(dialog.PressStart());
    // The headless box accepts the missing-file question by default. Start then sets the default
    // file, then sends centering, and only last releases the measurement.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"No Datafile specified, continue anyway?"});
    EXPECT_EQ(events, (std::vector<std::string>{
                          "default file", "centering 1 5.000000 2.000000 100.000000", "start"}));
    EXPECT_EQ(StatusTexts(recorder), std::vector<std::string>{"Starting Continuous Measuring"});
    EXPECT_EQ(dialog.StartCaption(), "Stop");
    EXPECT_FALSE(dialog.ParametersEnabled());
    // With the dialog's defaults, the request is continuous (type 0), 2 mm, 40 Hz, autorange mode
    // 2 and interactive.
    const MeasureRequest& r = started.at(0);
    EXPECT_EQ(r.MeasureType, 0);
    EXPECT_EQ(r.Amplitude, 2);
    EXPECT_EQ(r.Frequency, 40);
    EXPECT_EQ(r.AutorangeMode, 2);
    EXPECT_EQ(r.Interactive, 1);
}

TEST_F(MeasureDialogTest, NoToTheMissingDatafileQuestionStartsNothing) {
    haveFile = false;
    boxes.QueueAnswer(BoxAnswer::No);
    EXPECT_FALSE(dialog.PressStart());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(dialog.StartCaption(), "Start");
}

TEST_F(MeasureDialogTest, FixedRangeNeedsASelection) {
    dialog.ranging = MeasureDialog::Ranging::Fixed;
    // Fixed ranging with the default range index is refused, and the message quotes the range text
    // as it stands.
    dialog.rangeText = "25mV?";
    EXPECT_FALSE(dialog.PressStart());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Incorrect Gain Selected 25mV?"});
    dialog.rangeIndex = 3;
    dialog.continuous = false;
    // With index 3 chosen, fixed ranging sends autorange mode 0 with gain 3. Unchecking continuous
    // makes a single measurement, type 1.
    ASSERT_TRUE(dialog.PressStart());
    EXPECT_EQ(started.at(0).AutorangeMode, 0);
    EXPECT_EQ(started.at(0).FixedGain, 3);
    EXPECT_EQ(started.at(0).MeasureType, 1);
    EXPECT_TRUE(StatusTexts(recorder).empty());  // a single measurement says nothing
}

TEST_F(MeasureDialogTest, StopModes) {
    struct Case {
        int mode;
        bool cancel;
        bool status;
    };
    // Modes 0, 1 and 3 set the cancel request and mode 2 does not; only modes 0 and 3 post a
    // status. Every mode clears pause and returns the dialog to "Start".
    for (const Case c :
         {Case{0, true, true}, Case{1, true, false}, Case{2, false, false}, Case{3, true, true}}) {
        // Each case starts a fresh measurement first, so the stop always acts on a running dialog.
        ASSERT_TRUE(dialog.PressStart());
        control.CancelRequest = false;
        control.PauseRequest = true;
        recorder.Clear();
        dialog.StopMeasure(c.mode);
        EXPECT_EQ(control.CancelRequest.load(), c.cancel) << c.mode;
        EXPECT_EQ(StatusTexts(recorder).size(), c.status ? 1u : 0u) << c.mode;
        EXPECT_FALSE(control.PauseRequest.load());
        EXPECT_EQ(dialog.StartCaption(), "Start");
        EXPECT_TRUE(dialog.ParametersEnabled());
    }
}

TEST_F(MeasureDialogTest, StoppingDuringASequenceAsksFirst) {
    ASSERT_TRUE(dialog.PressStart());
    sequence = true;
    boxes.QueueAnswer(BoxAnswer::No);
    EXPECT_FALSE(dialog.PressStart());  // reads "Stop": StopMeasure(0)
    EXPECT_EQ(Boxes().back(), "A sequence is running.  Do you wish to stop measuring?");
    EXPECT_EQ(dialog.StartCaption(), "Stop");
    EXPECT_FALSE(control.CancelRequest.load());
    // The second press takes the default Yes, so it stops and sets the cancel request.
    dialog.PressStart();
    EXPECT_TRUE(control.CancelRequest.load());
}

TEST_F(MeasureDialogTest, PauseTogglesOnlyWhileMeasuring) {
    // With MeasuringState 0, Pause does nothing.
    dialog.PressPause();
    EXPECT_EQ(dialog.PauseCaption(), "Pause");
    EXPECT_FALSE(control.PauseRequest.load());
    run.MeasuringState = 1;
    // Each press while measuring flips the caption and the pause request and posts one status.
    dialog.PressPause();
    EXPECT_EQ(dialog.PauseCaption(), "Resume");
    EXPECT_TRUE(control.PauseRequest.load());
    dialog.PressPause();
    EXPECT_EQ(dialog.PauseCaption(), "Pause");
    EXPECT_FALSE(control.PauseRequest.load());
    EXPECT_EQ(StatusTexts(recorder),
              (std::vector<std::string>{"Pausing Measuring", "Resuming Measuring"}));
}

TEST_F(MeasureDialogTest, ResultsAreFormattedAndFollowTheUnits) {
    TVsmMeasurement m;
    m.fMeasureData.fValid = true;
    m.fMeasureData.fTemperature = 300.123456;
    m.fMeasureData.fField = 1234.56;
    m.fMeasureResults.fMoment = 0.00123456789;
    m.fMeasureResults.fMStdErr = NO_VALUE;
    // Temperature shows two decimals, field one, and the moment five significant digits. NO_VALUE
    // shows as "-----".
    dialog.DisplayResults(m);
    EXPECT_EQ(dialog.temperatureText, "300.12");
    EXPECT_EQ(dialog.fieldText, "1234.6");
    EXPECT_EQ(dialog.momentText, "0.0012346");
    EXPECT_EQ(dialog.stdErrText, "-----");
    // The units switch reformats the moment already shown: 0.00123456789 × 0.001 gives
    // "1.2346E-6".
    dialog.SetUnits(0.001, "Am2");
    EXPECT_EQ(dialog.momentText, "1.2346E-6");
    m.fMeasureData.fVsmStatus = 3;  // the detection module failed: no moments
    m.fMeasureData.fField = NO_VALUE;
    dialog.DisplayResults(m);
    EXPECT_EQ(dialog.momentText, "-----");
    EXPECT_EQ(dialog.fieldText, "-----");
    m.fMeasureData.fValid = false;
    m.fMeasureData.fTemperature = 5;
    // A record marked invalid changes nothing shown, so the earlier 300.12 stays.
    dialog.DisplayResults(m);
    EXPECT_EQ(dialog.temperatureText, "300.12");
}

TEST_F(MeasureDialogTest, Estimates) {
    struct Case {
        const char* amplitude;
        const char* frequency;
        int fixedRange;  // below 0: autoranging
        const char* accel;
        const char* moment;
    };
    // 126.331 matches (2π·40)² × 0.002. Fixed range 2 gives a moment estimate 100 times smaller
    // than autoranging at the same motion. Near-zero motion gives "20".
    for (const Case c :
         {Case{"2", "40", -1, "126.331", "0.0025"}, Case{"2", "40", 2, "126.331", "0.000025"},
          Case{"0.001", "0.5", -1, "0.000", "20"}}) {
        dialog.amplitude = c.amplitude;
        dialog.frequency = c.frequency;
        dialog.ranging =
            c.fixedRange < 0 ? MeasureDialog::Ranging::Sticky : MeasureDialog::Ranging::Fixed;
        dialog.rangeIndex = c.fixedRange;
        dialog.UpdateG();
        EXPECT_EQ(dialog.maxAccelText, c.accel) << c.amplitude;
        EXPECT_EQ(dialog.maxMomentText, c.moment) << c.amplitude;
    }
    dialog.amplitude = "?";
    dialog.UpdateG();
    // An amplitude that doesn't parse gives the same "20" as near-zero motion.
    EXPECT_EQ(dialog.maxMomentText, "20");
}

TEST_F(MeasureDialogTest, ShowingFollowsTwoAxisAndTheTouchdownReference) {
    // Showing for two axes relabels the moments as X and shows the Y rows. Without the touchdown
    // reference the touchdown choice is off and disabled, so Start sends centering off with zero
    // thresholds.
    dialog.OnShow(true, false);
    EXPECT_EQ(dialog.momentLabel, "Moment X");
    EXPECT_EQ(dialog.stdErrLabel, "Moment X Std. Error");
    EXPECT_TRUE(dialog.yRowsVisible);
    EXPECT_FALSE(dialog.touchdownCentering);
    EXPECT_FALSE(dialog.touchdownChoiceEnabled);
    ASSERT_TRUE(dialog.PressStart());
    EXPECT_EQ(events.at(0), "centering 0 0.000000 0.000000 0.000000");
}

TEST_F(MeasureDialogTest, UpdateDialogShowsACommand) {
    MeasureRequest r;
    r.MeasureType = 1;
    r.Amplitude = 1.5;
    r.Frequency = 0;
    r.AutorangeMode = 0;
    r.FixedGain = 2;
    // A frequency of 0 in the command is shown as the calibration's default of 40. The fixed gain
    // selects fixed ranging with index 2, and the last argument fills the delta field.
    dialog.UpdateDialog(r, true, 10, 2, 500);
    EXPECT_FALSE(dialog.continuous);
    EXPECT_EQ(dialog.amplitude, "1.5");
    EXPECT_EQ(dialog.frequency, "40");
    EXPECT_EQ(dialog.ranging, MeasureDialog::Ranging::Fixed);
    EXPECT_EQ(dialog.rangeIndex, 2);
    EXPECT_EQ(dialog.deltaField, "500");
}

// The measurement thread's calls reach the dialog on the host thread.
class MeasureDialogWindowTest : public MeasureDialogTest {
  protected:
    // The window forwards calls through this loop to the dialog. changes counts each time it
    // refreshes the display.
    ManualClock clock;
    MessageLoop loop{clock};
    int changes = 0;
    MeasureDialogWindow window{loop, dialog, [this] { ++changes; }};
};

TEST_F(MeasureDialogWindowTest, ResultsArriveAsACopyWhenTheLoopRuns) {
    TVsmMeasurement m;
    m.fMeasureData.fValid = true;
    m.fMeasureData.fTemperature = 10;
    // The record is copied when posted: the later change to 20 must not show, and nothing is shown
    // until the loop runs.
    window.DisplayResults(m);
    m.fMeasureData.fTemperature = 20;  // the thread goes on with its record
    EXPECT_EQ(dialog.temperatureText, "-----");
    loop.ProcessMessages();
    EXPECT_EQ(dialog.temperatureText, "10");
    EXPECT_EQ(changes, 1);
}

TEST_F(MeasureDialogWindowTest, ASequenceRunShowsRunningAndTheThreadsStopReleasesIt) {
    // ShowRunning is posted, so the dialog only shows running after the loop is processed.
    window.ShowRunning();
    loop.ProcessMessages();
    EXPECT_EQ(dialog.StartCaption(), "Stop");
    EXPECT_FALSE(dialog.ParametersEnabled());
    window.StopMeasuring(2);  // on the host thread a send runs at once
    EXPECT_EQ(dialog.StartCaption(), "Start");
    // Mode 2 returns the dialog to Start without a cancel request. changes counts both the running
    // and the stop update.
    EXPECT_FALSE(control.CancelRequest.load());
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace vsm::test
