/*
 * The fixture builds each of the option's window models from lambdas bound to its own fields. A
 * test steers what an input answers by setting a field, even after construction, because every
 * lambda reads the field when it is called. It then checks what the model asked for in the
 * recording vectors. Models() passes the raw models to a view. FreeModels() destroys them while
 * the fixture lives, so a test can check that nothing still uses them.
 */
#pragma once

// The option's window models as the Qt views see them, over a fake rod and
// test doubles: each model is held alone so a test can free it after Close.

#include <QApplication>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "measure/MeasureRunner.h"
#include "platform/MessageBoxes.h"
#include "platform/Preferences.h"
#include "tests/gui/QtTestApp.h"
#include "tests/positioning/PositioningFixture.h"
#include "tests/support/TestSupport.h"
#include "ui/CenteringWindow.h"
#include "ui/ControlCenterWindow.h"
#include "ui/DataFileChoice.h"
#include "ui/ErrorCount.h"
#include "ui/MeasureDialog.h"
#include "ui/StatusLine.h"
#include "ui/StatusLog.h"
#include "ui/TraceList.h"
#include "ui/WindowViews.h"

namespace vsm::test {

// The measure dialog over test doubles: motor limits 0.1-4 mm and 10-100 Hz,
// a data file always chosen; `start` takes each request.
inline MeasureDialogInputs TestDialogInputs(RunState& run, IMessageBoxes& boxes, StatusSink& status,
                                            MeasureControl& control,
                                            std::function<void(const MeasureRequest&)> start) {
    // The empty std::function fields stay unset. The calibration lambda builds a new
    // MeasureCalibration on each call, and its defaultFrequency of 40 lies inside the 10-100 Hz
    // range.
    return MeasureDialogInputs{.run = run,
                               .boxes = boxes,
                               .status = status,
                               .control = control,
                               .calibration =
                                   [] {
                                       return MeasureCalibration{.minAmplitude = 0.1,
                                                                 .maxAmplitude = 4,
                                                                 .minFrequency = 10,
                                                                 .maxFrequency = 100,
                                                                 .defaultFrequency = 40,
                                                                 .preampGain = 100,
                                                                 .momentCalFactor = 2};
                                   },
                               .wizardVisible = {},
                               .sampleQueueState = {},
                               .sequenceRunning = {},
                               .dataFileCurrent = [] { return true; },
                               .useDefaultDataFile = {},
                               .setAutoCentering = {},
                               .startMeasurement = std::move(start)};
}

// Derives from PositioningTest, whose rod and positioning the centering window is built over.
class OptionModelsTest : public PositioningTest {
  protected:
    // The motor calibration, run state and rod are all set before MakeModels, so the models are
    // built over this prepared state and never over the defaults.
    OptionModelsTest() {
        motorCal.MinPosition = 12;
        run.SystemReadyState = 0;
        MakeRod({0, 60}, 10, 12);
        MakeModels();
    }

    // Each lambda captures this, so every answer comes from the fixture's current field value and
    // every request lands in its vectors.
    void MakeModels() {
        dataFile = std::make_unique<DataFileChoice>(DataFileChoiceInputs{
            .boxes = boxes,
            .openDialog = [this](const std::string& folder,
                                 const std::string& name) { return openDialog(folder, name); },
            .identification = [] { return std::string("ZEDOD,VSM,2.0,3.0"); },
            .readHeader =
                [](const std::string&, std::string& title) {
                    // Whatever the path, the header always reads as "From header" and succeeds
                    // with 0.
                    title = "From header";
                    return 0;
                },
            .askTitle = [this] { return askTitle(); },
            .askSample = [this](const TSampleDescription& s) { return askSample(s); },
            .sample = [this] { return sample; },
            .setSample = [this](const TSampleDescription& s) { sample = s; },
            .createDataFile =
                [this](const std::string& path, const std::string& title,
                       const TSampleDescription& s) {
                    // Records one line per created file. For example, path "/t/a.dat", title "T"
                    // and material "ferrite" give "/t/a.dat | T | ferrite".
                    created.push_back(path + " | " + title + " | " + s.sMaterial);
                    return 0;
                },
            .adopt = [this](const std::string& path, bool) { currentFile = path; },
            .preferences = prefs,
            .preferencesKey = "SOFTWARE\\Veltrix\\VSM\\Preferences",
            .datafileValue = "DatafileLocation",
            .baseFolder = dir.string() + "/"});
        // The caption lambda calls dataFile->CaptionPart(), so the control center depends on
        // dataFile for as long as it can be asked for its caption.
        controlCenter = std::make_unique<ControlCenterWindow>(ControlCenterWindowInputs{
            .boxes = boxes,
            .statusLine = statusLine,
            .dataFile = *dataFile,
            .caption = [this] { return "VSM " + dataFile->CaptionPart(); },
            .installText = [this] { return installText; },
            .state = [this] { return state; },
            .sample = [this] { return sample; },
            .ovenDiagnosticsVisible = [this] { return ovenDiagnostics; },
            .locateVisible = [this] { return locateVisible; },
            .debugTabVisible = [this] { return debugTabVisible; },
            .units = [this] { return units; },
            .selectUnits =
                [this](int index) {
                    // The index is recorded before units changes, so the next units() call answers
                    // the newly selected index.
                    selectedUnits.push_back(index);
                    units = index;
                },
            .show = [this](OptionWindow w) { shown.push_back(w); },
            .currentDataFile = [this] { return currentFile; },
            .displayGraph = [this](const std::string& path) { graphs.push_back(path); }});
        // Measurement requests are accepted and dropped. A test that needs them builds its own
        // dialog through TestDialogInputs.
        measure = std::make_unique<MeasureDialog>(
            TestDialogInputs(run, boxes, status, control, [](const MeasureRequest&) {}));
        // Built as a named object because busyCursor is assigned below, outside the designated
        // initializers.
        CenteringWindowInputs centeringIn{.run = run,
                                          .positioning = *positioning,
                                          .centering = centering,
                                          .motorCal = motorCal,
                                          .coilCal = coilCal,
                                          .status = status,
                                          .boxes = boxes};
        // Forwards only when a test has set onBusy, so the other tests can leave it empty.
        centeringIn.busyCursor = [this](bool on) {
            if (onBusy) onBusy(on);
        };
        centeringWindow = std::make_unique<CenteringWindow>(std::move(centeringIn));
        // The fixed date and time make every status log line predictable. No trace list is
        // attached here.
        statusLog = std::make_unique<StatusLog>(
            StatusLogInputs{.dateTimeText = [] { return std::string("14.12.2026 10:00:00"); },
                            .controllerTimeText = {},
                            .trace = nullptr,
                            .notice = {}});
        errors = std::make_unique<ErrorCount>();
        // The trace list is always disabled, with a fixed time text and the class's own capacity.
        trace = std::make_unique<TraceList>(
            TraceList::Inputs{.enabled = [] { return false; },
                              .timeText = [] { return std::string("10:00:00"); },
                              .capacity = TraceList::kCapacity});
    }

    // All the models except centering are passed as pointers read at this call. Centering is a
    // function that reads centeringWindow each time it is called, so it yields null once
    // FreeModels has run.
    OptionWindowModels Models() {
        return OptionWindowModels{.controlCenter = controlCenter.get(),
                                  .measure = measure.get(),
                                  .centering = [this] { return centeringWindow.get(); },
                                  .statusLog = statusLog.get(),
                                  .errors = errors.get(),
                                  .trace = trace.get()};
    }

    // dataFile is reset last because the control center's caption lambda calls into it.
    void FreeModels() {
        controlCenter.reset();
        measure.reset();
        centeringWindow.reset();
        statusLog.reset();
        errors.reset();
        trace.reset();
        dataFile.reset();
    }

    // Declared first among this class's fields, so the QApplication exists before the other fields
    // and before the constructor body builds the models.
    QApplication& app = TestApp();
    HeadlessMessageBoxes boxes;
    StatusLine statusLine;
    MeasureControl control;
    std::filesystem::path dir = FreshTestDir("gui");
    // Preferences are kept inside the fresh test folder, so no test sees another's saved choices.
    Preferences prefs{dir / "prefs.txt"};

    // What the model's inputs answer and what they were asked.
    std::function<std::optional<std::string>(const std::string&, const std::string&)> openDialog =
        [](const std::string&, const std::string&) { return std::nullopt; };
    // By default the title and sample dialogs, like the open dialog above, answer std::nullopt.
    std::function<std::optional<std::string>()> askTitle = [] { return std::nullopt; };
    std::function<std::optional<TSampleDescription>(const TSampleDescription&)> askSample =
        [](const TSampleDescription&) { return std::nullopt; };
    TSampleDescription sample;
    std::string installText = "Purged and sealed";
    CenterState state;
    bool ovenDiagnostics = true, locateVisible = false, debugTabVisible = false;
    int units = 0;
    std::vector<int> selectedUnits;
    std::vector<OptionWindow> shown;
    std::string currentFile;
    std::vector<std::string> graphs, created;
    // Runs while a centering operation starts (true) and ends.
    std::function<void(bool)> onBusy;

    // Declared before controlCenter, so on destruction it outlives the control center that reads
    // it.
    std::unique_ptr<DataFileChoice> dataFile;
    std::unique_ptr<ControlCenterWindow> controlCenter;
    std::unique_ptr<MeasureDialog> measure;
    std::unique_ptr<CenteringWindow> centeringWindow;
    std::unique_ptr<StatusLog> statusLog;
    std::unique_ptr<ErrorCount> errors;
    std::unique_ptr<TraceList> trace;
};

}  // namespace vsm::test
