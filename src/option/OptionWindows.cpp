/*
 * Builds and tears down the option's windows and wires them to the hardware and measurement sides.
 * CreateWindows makes the trace, status log and error count with their files, a reporter and
 * status window that carry status lines to them, the data-file chooser and control center, and the
 * message window, then installs callbacks, most of which end in ViewsChanged. OpenViews hands the
 * resulting models to the host's views once, and until then ShowWindow and ViewsChanged reach no
 * view. AttachMeasurement adds the measure dialog once a measurement thread exists. CloseAll runs
 * at the start of CreateWindows and in the destructor, and clears those callbacks before it
 * releases the objects they capture.
 */
#include "option/OptionWindows.h"

#include <filesystem>

#include "config/SettingsFile.h"
#include "config/SystemSettings.h"
#include "controller/IControllerChannel.h"
#include "hostlink/HostObject.h"
#include "measure/DataFileFormat.h"
#include "measure/DataFileHeader.h"
#include "measure/RunMeasure.h"
#include "option/OptionHardware.h"
#include "option/OptionMeasurement.h"
#include "platform/DateTime.h"
#include "platform/MessageBoxes.h"
#include "platform/NumberFormat.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"
#include "sequence/MeasureCmd.h"

namespace vsm {

namespace {

// Passed with the Preferences file to the data-file chooser as its preferencesKey.
constexpr const char* kPreferencesKey = "SOFTWARE\\Veltrix\\VSM\\Preferences";

// Keeps what follows the first blank, so "A B" gives "B"; a text with no blank comes back whole.
std::string TimeOnly(const std::string& dateTime) {
    const auto blank = dateTime.find(' ');
    return blank == std::string::npos ? dateTime : dateTime.substr(blank + 1);
}

// The subject of Show's "not available" box: both FORC actions share one name, and any action not
// listed gets "This window".
const char* MenuWindowName(MenuAction action) {
    switch (action) {
        case MenuAction::InstallWizard:
            return "The Install/Remove Wizard";
        case MenuAction::ManualLocate:
            return "The Locate window";
        case MenuAction::MvsFieldInteractive:
            return "The Moment vs. Field window";
        case MenuAction::MvsTempInteractive:
            return "The Moment vs. Temperature window";
        case MenuAction::DatafileComment:
            return "The Datafile Comment window";
        case MenuAction::About:
            return "The About window";
        case MenuAction::StatusCalculator:
            return "The VSM Status Calculator";
        case MenuAction::ForcStatus:
        case MenuAction::ForcDiagram:
            return "The FORC diagram";
        default:
            return "This window";
    }
}

}  // namespace

// views_ is read once from the services and may be null; every use of it checks for that, so a
// host without views still gets the log, trace and errors.
OptionWindows::OptionWindows(OptionWindowsInputs in)
    : in_(std::move(in)), views_(in_.services.views) {}

// The callbacks handed to the hardware and measurement sides capture this, so they are cleared
// before the members go.
OptionWindows::~OptionWindows() {
    CloseAll();
}

// The clock's steady time in milliseconds, used to stamp status-line notices and the reporter's
// fades.
double OptionWindows::NowMs() const {
    return std::chrono::duration<double, std::milli>(in_.services.clock->Now()).count();
}

// The trace, the status log and the error count, their files under the log
// folder, and the window that takes every status line to them on this thread.
void OptionWindows::CreateWindows(std::int32_t) {
    // Clears any earlier set first, so a second call replaces every window and hook instead of
    // leaving hooks that reach old objects.
    CloseAll();
    const HostServices& s = in_.services;
    // The clock and settings are captured by reference in the lambdas below, so both must outlive
    // the trace, log and reporter.
    Clock& clock = *s.clock;
    const SystemSettings& settings = in_.ctx.Settings;
    // The trace records only while trace or debug mode is on. The flags are read on each check, so
    // a mode change takes effect without rebuilding.
    trace_ = std::make_unique<TraceList>(TraceList::Inputs{
        .enabled =
            [&settings] {
                return settings.SystemData.TraceMode != 0 || settings.SystemData.DebugMode != 0;
            },
        .timeText = [&clock] { return TimeOnly(FormatDateTime(clock.WallNow())); }});
    // While there is no controller link the log's controller time reads "0.000"; its notices go to
    // the status line stamped with NowMs.
    log_ = std::make_unique<StatusLog>(StatusLogInputs{
        .dateTimeText = [&clock] { return FormatDateTime(clock.WallNow()); },
        .controllerTimeText =
            [this] {
                IControllerChannel* c = Controller();
                return c ? c->ControllerTimeText() : std::string("0.000");
            },
        .trace = trace_.get(),
        .notice = [this](const std::string& text) { line_.ShowNotice(text, NowMs()); }});
    errors_ = std::make_unique<ErrorCount>();
    // A fresh status line for the new set; the reporter and the control center hold references to
    // this member.
    line_ = StatusLine{};
    // Without paths the log and trace get no file and preferences_ stays empty, which makes
    // MakeControlCenter return early, so neither the chooser nor the control center exists.
    if (s.paths) {
        log_->SetFile(s.paths->LogFiles() / "VsmLog.txt");
        trace_->SetFile(s.paths->LogFiles() / "VsmDebugLog.txt");
        preferences_.emplace(s.paths->System() / "Preferences.txt");
    }
    // The reporter writes to the line, log and error count. It treats OptionState -1 as
    // uninstalled and calls ViewsChanged after each change.
    reporter_ = std::make_unique<StatusReporter>(StatusReporterInputs{
        .line = line_,
        .log = *log_,
        .errors = *errors_,
        .nowMs = [this] { return NowMs(); },
        .uninstalled = [this] { return in_.ctx.OptionState == -1; },
        .timeText = [&clock] { return TimeOnly(FormatDateTime(clock.WallNow())); },
        .changed = [this] { ViewsChanged(); }});
    // The status window feeds the reporter on the loop. Its error callback logs to the host when
    // the host is available, else shows a warning box.
    statusWindow_ = std::make_unique<StatusWindow>(
        *s.loop, *reporter_, [this](int code, const std::string& text) {
            if (in_.host.Available())
                in_.host.LogError(code, text);
            else
                in_.services.messageBoxes->ShowMessageBox(BoxLevel::Warning, text, BoxButtons::Ok);
        });
    // From here on, every line sent to the status sink reaches the reporter.
    statusWindow_->Subscribe(*s.status);
    // The status log shows from the start.
    log_->SetWindowShown(true);
    // Needs line_ and preferences_ set above.
    MakeControlCenter();
    // The sample queue's questions and its state.
    messageWindow_ = std::make_unique<MessageWindow>(
        *s.loop,
        MessageWindowInputs{
            .controlCenterInitializing = [this] { return in_.hardware.Center().Initializing(); },
            .wizardVisible = [] { return false; },
            .measuring = [this] { return in_.ctx.MeasuringState.load() > 0; },
            .stopMeasure =
                [this] {
                    // The dialog is stopped only once it has been attached; the views refresh
                    // either way.
                    if (measure_) measure_->StopMeasure(0);
                    ViewsChanged();
                },
            .enableMenuItem = in_.enableMenuItem});
    // The measurement side's data-file events: a chosen path shows in the chooser, units read from
    // a header go through SelectUnits with fromHeader true, and a sample's title goes into the
    // chooser's title field.
    in_.measurement.SetDataFileDisplay(
        OptionMeasurement::DataFileDisplay{.chosen =
                                               [this](const std::string& path) {
                                                   if (dataFile_) dataFile_->Show(path);
                                                   ViewsChanged();
                                               },
                                           .units = [this](int units) { SelectUnits(units, true); },
                                           .sample =
                                               [this](const TSampleDescription& sample) {
                                                   if (dataFile_)
                                                       dataFile_->txtTitle = sample.sTitle;
                                                   ViewsChanged();
                                               }});
    // Each control-center tick fades the reporter, updates the trace and refreshes the views. The
    // null checks cover ticks that arrive before or after the set exists.
    in_.hardware.Center().SetTickHook([this] {
        if (reporter_) reporter_->FadeTick();
        if (trace_) trace_->Update();
        ViewsChanged();
    });
    // The amplitude arrives in millimetres and reaches the measure dialog as a float; nothing is
    // shown before AttachMeasurement.
    in_.hardware.SetWindowHooks({.amplitude =
                                     [this](double mm) {
                                         if (measure_)
                                             measure_->UpdateAmplitude(static_cast<float>(mm));
                                         ViewsChanged();
                                     },
                                 .changed = [this] { ViewsChanged(); }});
}

// Raw pointers into the members, which are null for any object not yet made. The centering model
// is looked up on each call and is null while there is no controller link.
OptionWindowModels OptionWindows::Models() {
    return OptionWindowModels{.controlCenter = center_.get(),
                              .measure = measure_.get(),
                              .centering = [this]() -> CenteringWindow* {
                                  return Controller() ? &in_.hardware.CenterWindow() : nullptr;
                              },
                              .statusLog = log_.get(),
                              .errors = errors_.get(),
                              .trace = trace_.get()};
}

// Does nothing without views, when already open, or before CreateWindows has made the log.
// CloseAll clears open_, so each new set is opened once.
void OptionWindows::OpenViews() {
    if (!views_ || open_ || !log_) return;
    views_->Open(Models());
    open_ = true;
    // The control center is the option's main window; the status log shows from the start.
    ShowWindow(OptionWindow::ControlCenter);
    ShowWindow(OptionWindow::StatusLog);
    if (in_.ctx.Settings.ShowDebugLog) ShowWindow(OptionWindow::DebugLog);
}

void OptionWindows::MakeControlCenter() {
    // preferences_ exists only when paths did, which is what makes s.paths safe to dereference for
    // baseFolder below; without it dataFile_ and center_ stay null.
    if (!preferences_) return;
    const HostServices& s = in_.services;
    OptionMeasurement& m = in_.measurement;
    // Copied by value into the identification lambda, so the chooser keeps its own constants.
    const PlatformConstants constants = PlatformConstantsFor(in_.ctx.platformKind);
    dataFile_ = std::make_unique<DataFileChoice>(DataFileChoiceInputs{
        .boxes = *s.messageBoxes,
        .openDialog = [this](const std::string& folder,
                             const std::string& name) -> std::optional<std::string> {
            if (!views_) return std::nullopt;
            return views_->ChooseDataFile(folder, name);
        },
        .identification =
            [this, constants] {
                // Picks the identification at each call, so a change to TwoAxis shows on the next
                // check.
                return in_.ctx.Settings.SystemData.TwoAxis != 0 ? constants.twoAxisId
                                                                : constants.oneAxisId;
            },
        .readHeader =
            [&m](const std::string& path, std::string& title) {
                return m.Files().ReadDataFileHeader(path, true, title);
            },
        .askTitle = [this]() -> std::optional<std::string> {
            if (!views_) return std::nullopt;
            return views_->AskDatafileTitle();
        },
        .askSample =
            [this](const TSampleDescription& current) -> std::optional<TSampleDescription> {
            if (!views_) return std::nullopt;
            return views_->AskSampleProperties(current);
        },
        .sample = [&m] { return m.Files().Sample(); },
        .setSample = [&m](const TSampleDescription& sample) { m.Files().SetSample(sample); },
        .createDataFile =
            [&m](const std::string& path, const std::string& title,
                 const TSampleDescription& sample) {
                return m.Files().CreateDataFile(path, title, sample);
            },
        .adopt =
            [this, &m](const std::string& path, bool) {
                // Makes the path the current data file and flags the header map for refresh. The
                // control center gets the file name only, without its folder.
                m.Files().SetCurrentDataFile(path);
                m.Files().MapHeaderRefresh = true;
                in_.hardware.Center().SetDatafileName(
                    std::filesystem::path(path).filename().string());
            },
        .preferences = *preferences_,
        .preferencesKey = kPreferencesKey,
        .datafileValue = constants.datafileValue,
        .baseFolder = (s.paths->Root() / "").string()});
    // The control center's state is gathered on each call from the live context, the controller
    // link and the sample queue.
    center_ = std::make_unique<ControlCenterWindow>(ControlCenterWindowInputs{
        .boxes = *s.messageBoxes,
        .statusLine = line_,
        .dataFile = *dataFile_,
        .caption = [this] { return in_.hardware.Center().Caption(); },
        .installText =
            [this] {
                CryxStatus* status = in_.hardware.Center().Status();
                return status ? status->InstallText() : std::string();
            },
        .state =
            [this] {
                return CenterState{.systemReadyState = in_.ctx.SystemReadyState.load(),
                                   .measuring = in_.ctx.MeasuringState.load() > 0,
                                   .sequenceRunning = SequenceRunning(),
                                   .sampleQueueState = QueueState()};
            },
        .sample = [&m] { return m.Files().Sample(); },
        .ovenDiagnosticsVisible = [this] { return in_.hardware.Center().OvenDiagnosticsVisible(); },
        .locateVisible = [this] { return in_.ctx.Settings.ShowLocateButton; },
        .debugTabVisible = [this] { return in_.ctx.Settings.ShowDebugTab; },
        .units = [this] { return static_cast<int>(in_.ctx.Settings.SystemData.uu_units); },
        .selectUnits = [this](int index) { SelectUnits(index, false); },
        .show = [this](OptionWindow w) { ShowWindow(w); },
        .currentDataFile = [&m] { return m.Files().CurrentDataFile(); },
        .displayGraph =
            [this](const std::string& path) {
                // Warns unless the host is available and DisplayGraph returns 0.
                if (!in_.host.Available() || in_.host.DisplayGraph(path) != 0)
                    in_.services.status->ShowStatus(StatusLevel::Warning,
                                                    "The host cannot display " + path);
            }});
}

// The free SelectUnits does the switch. showUnits passes the factor and unit name to the measure
// dialog, and writeSetting stores the value in the settings file, which is skipped without paths.
void OptionWindows::SelectUnits(int index, bool fromHeader) {
    TSystemData& system = in_.ctx.Settings.SystemData;
    UnitsSwitch units{.uuUnits = system.uu_units,
                      .emuToUu = system.emu_to_uu,
                      .boxes = *in_.services.messageBoxes,
                      .showUnits =
                          [this](double emuToUu, const std::string& unit) {
                              if (measure_) measure_->SetUnits(emuToUu, unit);
                          },
                      .writeSetting =
                          [this](std::int32_t value) {
                              const HostServices& s = in_.services;
                              if (!s.paths) return;
                              WriteMomentUnits(SettingsFilePath(*s.paths), value, *s.clock,
                                               SettingsReporter{*s.status, *s.messageBoxes});
                          }};
    vsm::SelectUnits(units, index, fromHeader);
    ViewsChanged();
}

IControllerChannel* OptionWindows::Controller() const {
    // Null both when no controller callback was given and when the callback returns null.
    return in_.controller ? in_.controller() : nullptr;
}

bool OptionWindows::SequenceRunning() const {
    IControllerChannel* c = Controller();
    return c && c->SequenceRunning(false);
}

int OptionWindows::QueueState() const {
    // Asked of the platform kind on each call, through the loop.
    return SampleQueueState(in_.ctx.platformKind, *in_.services.loop);
}

MeasureCalibration OptionWindows::DialogCalibration() const {
    // A fresh copy of the calibration's limits on each call, so the dialog sees values read after
    // it was made.
    const TCalibrationRecords& cal = in_.hardware.Calibration();
    return MeasureCalibration{.minAmplitude = cal.Motor.MinAmplitude,
                              .maxAmplitude = cal.Motor.MaxAmplitude,
                              .minFrequency = cal.Motor.MinFrequency,
                              .maxFrequency = cal.Motor.MaxFrequency,
                              .defaultFrequency = cal.Vsm.DefaultFrequency,
                              .preampGain = cal.Preamp.Gain,
                              .momentCalFactor = cal.Coil.MomentCalFactor};
}

IMeasureDisplay* OptionWindows::AttachMeasurement(TRunMeasure& thread) {
    const HostServices& s = in_.services;
    OptionMeasurement& m = in_.measurement;
    // The old window is dropped first because it was built on the old dialog, which the next line
    // replaces.
    measureWindow_.reset();
    measure_ = std::make_unique<MeasureDialog>(MeasureDialogInputs{
        .run = in_.ctx,
        .boxes = *s.messageBoxes,
        .status = *s.status,
        .control = thread.Control(),
        .calibration = [this] { return DialogCalibration(); },
        .wizardVisible = [] { return false; },
        .sampleQueueState = [this] { return QueueState(); },
        .sequenceRunning = [this] { return SequenceRunning(); },
        .dataFileCurrent = [&m] { return !m.Files().CurrentDataFile().empty(); },
        .useDefaultDataFile = [&m] { m.Files().DefaultDataFile(); },
        .setAutoCentering =
            [this](bool on, double dT, double dK, double dH) {
                in_.hardware.Centering().SetAuto(AutoCentering{.mode = on ? 1 : 0,
                                                               .timeThreshold = dT,
                                                               .temperatureThreshold = dK,
                                                               .fieldThreshold = dH});
            },
        .startMeasurement =
            [&thread](const MeasureRequest& r) { thread.RequestMeasurement(r, false); }});
    // The starting lists come from the context; ShowWindow swaps in the calibration's lists once
    // they exist.
    measure_->frequencyItems = in_.ctx.FrequencyChoices;
    measure_->rangeItems = in_.ctx.GainRangeNames;
    const AutoCentering automatic = in_.hardware.Centering().Auto();
    // The thresholds shown are the hardware's current auto-centering settings, formatted as text.
    measure_->deltaTime = FormatGeneral(automatic.timeThreshold);
    measure_->deltaTemperature = FormatGeneral(automatic.temperatureThreshold);
    measure_->deltaField = FormatGeneral(automatic.fieldThreshold);
    const TSystemData& system = in_.ctx.Settings.SystemData;
    // uu_units 1 shows "Am2"; any other value shows "emu".
    measure_->SetUnits(system.emu_to_uu, system.uu_units == 1 ? "Am2" : "emu");
    measureWindow_ =
        std::make_unique<MeasureDialogWindow>(*s.loop, *measure_, [this] { ViewsChanged(); });
    return measureWindow_.get();
}

void OptionWindows::ShowMeasureRunning() {
    // Nothing is shown before AttachMeasurement has made the dialog.
    if (!measure_) return;
    ShowWindow(OptionWindow::Measure);
    measure_->ShowRunning();
    ViewsChanged();
}

void OptionWindows::ShowMeasureCommand(const TMeasureCmd& cmd) {
    if (!measure_) return;
    // Auto-centering counts as on when cmd.AutoCenter is above zero.
    measure_->UpdateDialog(MeasureRequest::FromCommand(cmd), cmd.AutoCenter > 0, cmd.DeltaTime,
                           cmd.DeltaTemperature, cmd.DeltaField);
    ViewsChanged();
}

void OptionWindows::StopMeasureDialog() {
    if (!measure_) return;
    measure_->StopMeasure(2);
    ViewsChanged();
}

void OptionWindows::ShowWindow(OptionWindow window) {
    // Before the measure dialog shows, it takes the calibration's frequency and range lists, but
    // only lists that are not empty.
    if (window == OptionWindow::Measure && measure_) {
        // The lists as the modules' calibration gives them, once it is read.
        const TCalibrationRecords& cal = in_.hardware.Calibration();
        if (!cal.AllowedFrequencies.empty()) measure_->frequencyItems = cal.AllowedFrequencies;
        if (!cal.RangeNames.empty()) measure_->rangeItems = cal.RangeNames;
        // A range index beyond the new list is reset; for example, index 5 with four range names
        // becomes 0.
        if (measure_->rangeIndex >= static_cast<int>(measure_->rangeItems.size()))
            measure_->rangeIndex = 0;
        // The dialog is told whether the system is two-axis and whether the coil's sample offset
        // is set.
        measure_->OnShow(in_.ctx.Settings.SystemData.TwoAxis != 0,
                         cal.Coil.SampleOffset != NO_VALUE);
    }
    // Before OpenViews, or without views, nothing is shown.
    if (views_ && open_) views_->Show(window);
}

void OptionWindows::ViewsChanged() {
    if (views_ && open_) views_->Changed();
}

void OptionWindows::Show(MenuAction action) {
    // Only these four actions open a window; any other action gets an information box naming the
    // window.
    switch (action) {
        case MenuAction::Measure:
            ShowWindow(OptionWindow::Measure);
            return;
        case MenuAction::CenterSample:
            ShowWindow(OptionWindow::CenterSample);
            return;
        case MenuAction::StatusLog:
            ShowWindow(OptionWindow::StatusLog);
            return;
        case MenuAction::ErrorCount:
            ShowWindow(OptionWindow::ErrorCount);
            return;
        default:
            in_.services.messageBoxes->ShowMessageBox(
                BoxLevel::Information,
                std::string(MenuWindowName(action)) + " is not available in this version.",
                BoxButtons::Ok);
    }
}

void OptionWindows::RestoreControlCenter() {
    ShowWindow(OptionWindow::ControlCenter);
}

void OptionWindows::ArmPollTimer() {
    in_.hardware.Center().ArmPollTimer();
}

void OptionWindows::DisableTimers() {
    in_.hardware.Center().DisableTimers();
}

// The views go first, then what they show; the files are closed.
void OptionWindows::CloseAll() {
    if (views_ && open_) views_->Close();
    open_ = false;
    // The hooks capture this and reach measure_, reporter_ and trace_, so they are cleared before
    // any of those is reset.
    in_.hardware.Center().SetTickHook({});
    in_.hardware.SetWindowHooks({});
    in_.measurement.SetDataFileDisplay({});
    // The window goes before the dialog it was built on.
    measureWindow_.reset();
    measure_.reset();
    messageWindow_.reset();
    center_.reset();
    dataFile_.reset();
    // The status window goes before the reporter it feeds, and the reporter before the log and
    // error count it writes to.
    statusWindow_.reset();
    reporter_.reset();
    // The log and trace files are closed before their objects are released.
    if (log_) log_->Close();
    if (trace_) trace_->Close();
    log_.reset();
    errors_.reset();
    trace_.reset();
    preferences_.reset();
}

}  // namespace vsm
