/*
 * Implements the entry points the host calls on the option: install and uninstall, sequence
 * submission and lines, command handles, menus, oven temperature and results. Each entry point
 * runs its body through Guarded, which turns any exception into E_Fail with lastError_ set, and
 * most go through WhileInstalled, which refuses once ctx_.OptionState is -1. The constructor fills
 * every part the caller left empty, building the real hardware, measuring and windows side only
 * when a message loop exists. Install then walks a fixed order of steps with OptionState at 1, and
 * sets it to 0 only at the end. The measurement and locate threads live from StartWorkers until
 * StopAndJoinWorkers, which joins them before anything they use is freed.
 */
#include "option/TOption.h"

#include <exception>
#include <stdexcept>

#include "controller/ControllerLink.h"
#include "core/GainRange.h"
#include "measure/RunMeasure.h"
#include "option/MeasurementKinds.h"
#include "option/OptionCommands.h"
#include "option/OptionHardware.h"
#include "option/OptionMeasurement.h"
#include "option/OptionWindows.h"
#include "option/SequenceRunner.h"
#include "option/Version.h"
#include "platform/DateTime.h"
#include "platform/MessageBoxes.h"
#include "platform/MessageLoop.h"
#include "platform/StatusSink.h"
#include "positioning/Centering.h"
#include "positioning/Locate.h"
#include "sequence/SequenceCmd.h"
#include "ui/TraceList.h"

namespace vsm {

namespace {

constexpr std::size_t kForcMenuFirst = 11;  // the two items added after the kinds

// A box or dialog of Install let the host force an Uninstall meanwhile.
class UninstalledDuringInstall : public std::runtime_error {
  public:
    // Install catches this type apart from any other error, so that it can join the threads and
    // release what a cut-short Uninstall left before rethrowing; Guarded then stores the message
    // in lastError_.
    UninstalledDuringInstall() : std::runtime_error("the option was uninstalled during Install") {}
};

// The measurement and locate threads as the sequence lines reach them; the
// threads exist from Install on.
class OptionThreads final : public ISequenceThreads {
  public:
    // Holds references to the owning pointers, not to the threads, so each call sees threads made
    // later by StartWorkers and finds null once StopAndJoinWorkers has reset them.
    OptionThreads(std::unique_ptr<TRunMeasure>& measure, std::unique_ptr<TLocate>& locate,
                  OptionMeasurement& measurement)
        : measure_(measure), locate_(locate), measurement_(measurement) {}
    void RequestMeasurement(const MeasureRequest& request, bool sequenceWaiting) override {
        Measure().RequestMeasurement(request, sequenceWaiting);
    }
    // Only raises the thread's flag and does not wait; the caller that must know the run ended has
    // to wait on its own.
    void CancelMeasurement() override { Measure().CancelRequest = true; }
    // With SequenceWaiting cleared, the end of the current run no longer releases the host's hold
    // for the sequence.
    void StopWaiting() override { Measure().Control().SequenceWaiting = false; }
    // Unlike the other members this answers false when no measurement thread exists, instead of
    // throwing.
    bool RunningContinuous() const override { return measure_ && measure_->RequestedContinuous(); }
    void SetPendingLocate(int kind) override { measurement_.Centering().SetPendingLocate(kind); }
    void RequestLocate(const LocateRequest& request) override {
        // A request with no locate thread throws rather than being dropped, so the failure reaches
        // the caller.
        if (!locate_) throw std::logic_error("the locate thread does not run");
        locate_->Request(request);
    }

  private:
    TRunMeasure& Measure() {
        if (!measure_) throw std::logic_error("the measurement thread does not run");
        return *measure_;
    }
    std::unique_ptr<TRunMeasure>& measure_;
    std::unique_ptr<TLocate>& locate_;
    OptionMeasurement& measurement_;
};

// The controller's trace lines into the option's trace buffer.
class WindowsTrace final : public IControllerTrace {
  public:
    explicit WindowsTrace(std::function<TraceList*()> trace) : trace_(std::move(trace)) {}
    void AddTrace(int, const std::string& line) override {
        // The getter is asked again for each line, so lines are dropped until the windows and
        // their trace exist and reach the trace from then on.
        if (TraceList* t = trace_()) t->Add(line, false);
    }

  private:
    std::function<TraceList*()> trace_;
};

}  // namespace

// Each part the caller supplied is kept. For the others, the real hardware, measurement and
// windows are built only when the services give a message loop, and any part still empty after
// that gets its do-nothing default.
TOption::TOption(const HostServices& services, OptionParts parts)
    : services_(services),
      clock_(*services.clock),
      status_(*services.status),
      boxes_(*services.messageBoxes),
      host_(ctx_, *services.messageBoxes),
      parts_(std::move(parts)) {
    // Stays null when the caller supplied commands, so only an OptionCommands made here gets the
    // sequence runner hooked to it.
    OptionCommands* commands = nullptr;
    if (!parts_.commands) {
        auto made = std::make_unique<OptionCommands>(ctx_);
        commands = made.get();
        parts_.commands = std::move(made);
    }
    // Supplying a hardware part, or having no message loop, leaves hardware_, measurement_,
    // runner_ and windows_ null; every later use of them checks for that.
    if (!parts_.hardware && services.loop) {
        auto hardware = std::make_unique<OptionHardware>(
            OptionHardwareInputs{.ctx = ctx_,
                                 .services = services_,
                                 .host = host_,
                                 .controller = [this] { return controller_.get(); },
                                 .readSettings =
                                     [this] {
                                         // The hardware side's re-read of the settings: it
                                         // prepares for a second reading, reads through the same
                                         // menu hook Install uses, then copies the settings'
                                         // simulation flags into the context.
                                         PrepareSecondReading(ctx_.Settings.SystemData);
                                         ReadSettings([this](const std::string& text) {
                                             return AddSettingsMenuItem(text);
                                         });
                                         ctx_.SimulationFlags = ctx_.Settings.SimulationFlags;
                                     }});
        hardware_ = hardware.get();
        parts_.hardware = std::move(hardware);
        // Must follow the assignment of hardware_, which it dereferences, and come before the
        // windows, which take *measurement_.
        MakeMeasuringSide(commands);
        if (!parts_.windows) {
            auto windows = std::make_unique<OptionWindows>(OptionWindowsInputs{
                .ctx = ctx_,
                .services = services_,
                .hardware = *hardware_,
                .measurement = *measurement_,
                .host = host_,
                .controller = [this] { return controller_.get(); },
                .enableMenuItem =
                    [this](const std::string& item, bool enabled) {
                        // Items are matched by their text; an item the host never added has id 0
                        // and is skipped, and a failing host call is shown as a status line
                        // instead of propagating.
                        for (std::size_t i = 0; i < kMenuItems.size(); ++i)
                            if (item == kMenuItems[i].text && menuIds_[i] != 0) try {
                                    host_.EnableMenuItem(menuIds_[i], enabled);
                                } catch (const std::exception& e) {
                                    ShowStatus(StatusLevel::Error,
                                               std::string("Exception: ") + e.what());
                                }
                    }});
            windows_ = windows.get();
            parts_.windows = std::move(windows);
        }
    }
    if (!parts_.windows) parts_.windows = std::make_unique<IOptionWindows>();
    if (!parts_.hardware) parts_.hardware = std::make_unique<IOptionHardware>();
    if (!parts_.dataFiles) parts_.dataFiles = std::make_unique<IDataFiles>();
    if (!parts_.oven) parts_.oven = std::make_unique<IOvenSource>();
    // The controller itself is made only during Install, by this factory, once the host object is
    // attached.
    if (!parts_.makeController) {
        ControllerLinkInputs in;
        in.clock = services.clock;
        // The exchanges go to the windows' trace once there is one.
        in.trace = std::make_shared<WindowsTrace>(
            [this] { return windows_ ? windows_->Trace() : nullptr; });
        in.loadLibrary = services.loadLibrary;
        in.systemData = &ctx_.Settings.SystemData;
        parts_.makeController = ControllerLinkFactory(std::move(in));
    }
    // The default reader ignores the context it is handed and reads into ctx_ through ReadSettings
    // with the hook it is given.
    if (!parts_.readSettings)
        parts_.readSettings = [this](OptionContext&, const AddMenuItemFn& add) {
            ReadSettings(add);
        };
}

// The data files, the measurement's parts and the sequence lines' runner,
// over the hardware side.
void TOption::MakeMeasuringSide(OptionCommands* commands) {
    // The controller lambda reads controller_ at each call, because the controller exists only
    // after Install makes it.
    measurement_ = std::make_unique<OptionMeasurement>(OptionMeasurementInputs{
        .ctx = ctx_, .services = services_, .hardware = *hardware_, .controller = [this] {
            return controller_.get();
        }});
    // Real data files only with a root folder and no supplied part; otherwise the constructor
    // later installs the default IDataFiles.
    if (!parts_.dataFiles && services_.paths)
        parts_.dataFiles = std::make_unique<OptionDataFiles>(*measurement_);
    // runMeasure_ and locate_ are still null here; OptionThreads reaches them through references
    // once StartWorkers fills them.
    threads_ = std::make_unique<OptionThreads>(runMeasure_, locate_, *measurement_);
    runner_ = std::make_unique<SequenceRunner>(
        SequenceRunnerInputs{.ctx = ctx_,
                             .clock = clock_,
                             .loop = services_.loop,
                             .status = status_,
                             .paths = services_.paths,
                             .controller = [this] { return controller_.get(); },
                             .threads = *threads_,
                             .centering = hardware_->Centering(),
                             .coil = hardware_->Calibration().Coil,
                             .files = [this]() -> TDataFiles* {
                                 // Null without a root folder, as SequenceRunnerInputs expects for
                                 // the files.
                                 return services_.paths ? &measurement_->Files() : nullptr;
                             },
                             .startDialog =
                                 [this] {
                                     // windows_ is null when the caller supplied the windows part;
                                     // the three dialog hooks then do nothing.
                                     if (windows_) windows_->ShowMeasureRunning();
                                 },
                             .showCommand =
                                 [this](const TMeasureCmd& cmd) {
                                     if (windows_) windows_->ShowMeasureCommand(cmd);
                                 },
                             .stopDialog =
                                 [this] {
                                     if (windows_) windows_->StopMeasureDialog();
                                 }});
    // Without this hook the commands made here would have no way to run a sequence line.
    if (commands)
        commands->SetRunner(
            [this](int kind, const std::string& params, const SequenceDefaults& defaults) {
                return runner_->Run(kind, params, defaults);
            });
}

TOption::~TOption() {
    // A host that drops the option without uninstalling still gets its
    // threads stopped before what they use is freed.
    ctx_.OptionState = -1;
    StopAndJoinWorkers();
    // The windows reach into the hardware side, which the parts free first.
    parts_.windows.reset();
}

template <class F>
HResult TOption::Guarded(const char* method, F&& body) {
    // lastError_ is cleared first, so after any call it holds only that call's failure; a body
    // that refuses through Value without throwing still returns S_Ok.
    try {
        lastError_.clear();
        body();
        return S_Ok;
    } catch (const std::exception& e) {
        // The method name is prefixed: for example a call after Uninstall leaves "Install: the
        // option has been uninstalled".
        lastError_ = std::string(method) + ": " + e.what();
    } catch (...) {
        lastError_ = std::string(method) + ": unknown error";
    }
    return E_Fail;
}

// Uninstalled is final: every entry point but Uninstall refuses from then on,
// so nothing is made or shown for a host that goes on calling.
template <class F>
HResult TOption::WhileInstalled(const char* method, F&& body) {
    return Guarded(method, [&] {
        if (ctx_.OptionState == -1) throw std::logic_error("the option has been uninstalled");
        body();
    });
}

void TOption::ShowStatus(int level, const std::string& text) {
    status_.ShowStatus(level, text);
}

// An entry of 0 is a kind the host has not registered: it matches nothing.
int TOption::KindOf(std::int32_t hMeasure) const {
    // Only kinds 1 to 7 are searched and the first match wins; a hMeasure of 0 never matches,
    // because unregistered entries of 0 are skipped.
    for (int k = 1; k <= 7; ++k) {
        const std::int32_t handle = ctx_.MeasurementHandles[static_cast<std::size_t>(k)];
        if (handle != 0 && handle == hMeasure) return k;
    }
    return 0;
}

bool TOption::MeasurementRunning() const {
    return ctx_.MeasuringState > 0;
}

bool TOption::Ask(const std::string& text, BoxButtons buttons, int yes) {
    // True only when the button pressed is the one passed as `yes`; closing the box some other way
    // counts as no.
    return boxes_.ShowMessageBox(BoxLevel::Warning, text, buttons) == yes;
}

void TOption::Send(const std::string& command) {
    std::string reply;
    // The reply is discarded, and with no controller (before Install makes it or after release)
    // nothing is sent.
    if (controller_) controller_->SendCommand(command, reply);
}

// ---- Install ---------------------------------------------------------------

HResult TOption::Install(std::int32_t hOption, std::int32_t hWnd, std::int32_t bSimulate,
                         std::int32_t& Value) {
    // A refused or failing Install leaves Value at 1; only a completed run of every step sets 0.
    Value = 1;
    return WhileInstalled("Install", [&] {
        // Only a forced Uninstall is handled here; any other exception goes straight to Guarded
        // with nothing released.
        try {
            InstallSteps(hOption, hWnd, bSimulate);
        } catch (const UninstalledDuringInstall&) {
            // The forced Uninstall may have ended early (before the host object
            // exists its first host call fails): release the rest here.
            StopAndJoinWorkers();
            // released_ avoids a second release when the forced Uninstall already reached
            // ReleaseResources before it ended.
            if (!released_) ReleaseResources();
            throw;
        }
        Value = 0;
    });
}

// Uninstalled is final: Install goes no further after a step that may show a
// box or dialog, during which the host can force an Uninstall.
void TOption::EndIfUninstalled() const {
    if (ctx_.OptionState == -1) throw UninstalledDuringInstall();
}

// The order matters: settings are read before the host object exists, so debug menu items wait in
// debugMenuPending_ until RegisterWithHost; the controller needs the attached host; the threads
// and dialog commands must exist before the kinds get their class commands.
void TOption::InstallSteps(std::int32_t hOption, std::int32_t hWnd, std::int32_t bSimulate) {
    ResetForInstall(hOption, hWnd);
    // On Cryx the communication library is loaded before the windows are created, and it is
    // unloaded again in ReleaseResources.
    if (ctx_.platformKind == Platform::Cryx) parts_.hardware->LoadCommunicationLibrary();
    parts_.windows->CreateWindows(hWnd);
    // Creating windows, reading settings and choosing the simulation may each show a box, during
    // which the host can force an Uninstall; each check stops Install there.
    EndIfUninstalled();
    parts_.readSettings(ctx_,
                        [this](const std::string& text) { return AddSettingsMenuItem(text); });
    EndIfUninstalled();
    ChooseSimulation(bSimulate);
    EndIfUninstalled();
    host_.Attach(services_.createObject ? services_.createObject(HostProgId(ctx_.platformKind))
                                        : nullptr);
    ctx_.HostAvailable = host_.Available();
    controller_ = parts_.makeController(ctx_, host_, status_);
    parts_.dataFiles->ClearCurrentName();
    AnnounceStart();
    ctx_.DefaultAmplitude = 2.0;
    ctx_.DefaultFrequency = 40.0;
    ctx_.AutoCenterMinutes = 10;
    ctx_.AutoCenterKelvin = 10;
    ctx_.AutoCenterOersted = 0;
    StartWorkers();
    parts_.commands->CreateDialogCommands();
    RegisterWithHost();
    ProbeHostGetField();
    EndIfUninstalled();
    // Until this line a deactivation is asked about as an initialization in progress.
    ctx_.OptionState = 0;
    parts_.windows->OpenViews();
    parts_.windows->ArmPollTimer();
}

void TOption::ResetForInstall(std::int32_t hOption, std::int32_t hWnd) {
    // OptionState 1 marks the option as initializing for ConfirmDeactivate, and released_ is
    // cleared so that a release during this install counts.
    ctx_.OptionState = 1;
    released_ = false;
    ctx_.SequenceRunMode = 0;
    ctx_.MacroRunning = 0;
    ctx_.SystemReadyState = 1;
    // The calibration records are reset by their loaders.
    ctx_.Settings.SystemData = TSystemData{};
    ctx_.SampleLocation = 0.0;
    ctx_.platformKind = PlatformFromExecutable(services_.executableName);
    ctx_.hOption = hOption;
    ctx_.hWnd = hWnd;
    host_.SetOptionHandle(hOption);
    // The millisecond clock lives from here until ReleaseResources resets it.
    msClock_.emplace(clock_);
    ctx_.FrequencyChoices = {"40"};
    ctx_.KeepRatioChoices = {"all measurements",    "50% of measurements", "20% of measurements",
                             "10% of measurements", "5% of measurements",  "2% of measurements",
                             "1% of measurements"};
    // Only the first kFixedGainRangeCount gain range names are offered.
    ctx_.GainRangeNames.assign(kGainRangeNames.begin(),
                               kGainRangeNames.begin() + kFixedGainRangeCount);
}

// The host's request, unless the operator asks for the real hardware when the
// settings say to ask. Any simulation leaves the hardware not operational.
void TOption::ChooseSimulation(std::int32_t bSimulate) {
    // The operator is asked only when a simulation is requested and the settings' DebugPrompt is
    // 1; a Yes clears the request entirely.
    if (bSimulate >= 1 && ctx_.DebugPrompt == 1 &&
        Ask("Use REAL VSM Hardware instead of simulated?", BoxButtons::YesNo, BoxAnswer::Yes))
        bSimulate = 0;
    // Only the low two bits count here: 1, 2 or 3 set SystemReadyState to 2, while 4 gives 0 and
    // leaves it at 1.
    if (bSimulate & 3) ctx_.SystemReadyState = 2;
    // The host's flags come from the request after the operator's answer, so a Yes yields the
    // flags for 0.
    ctx_.SimulationFlags = HostSimulationFlags(bSimulate, ctx_.platformKind);
}

void TOption::AnnounceStart() {
    // One timestamp is taken for both lines, so they show the same time.
    const std::string now = FormatDateTime(clock_.WallNow());
    ShowStatus(StatusLevel::Plain, std::string(50, '-'));
    ShowStatus(StatusLevel::Plain, " " + now);
    ShowStatus(StatusLevel::Info, "Vibrating Sample Magnetometer Initializing " + now);
    ShowStatus(StatusLevel::Info,
               "Vibrating Sample Magnetometer " + OptionVersionText(OptionFileVersion()));
}

// A thread that cannot be made is reported and left null. The measurement is attached only when it
// and both threads exist, and the windows' measure view and trace join only when there are
// windows.
void TOption::StartWorkers() {
    // The measure dialog starts with the settings' centring thresholds.
    if (hardware_) hardware_->Centering().Initialize(ctx_.Settings.SystemData);
    try {
        runMeasure_ = std::make_unique<TRunMeasure>(clock_, status_, ctx_);
    } catch (const std::exception&) {
        ShowStatus(StatusLevel::Error, "Unable to create measure event");
    }
    try {
        locate_ = std::make_unique<TLocate>(clock_, status_, ctx_);
    } catch (const std::exception&) {
        ShowStatus(StatusLevel::Error, "Unable to create locate thread event");
    }
    if (measurement_ && runMeasure_ && locate_)
        measurement_->Attach(*runMeasure_, *locate_,
                             windows_ ? windows_->AttachMeasurement(*runMeasure_) : nullptr,
                             windows_ ? windows_->Trace() : nullptr);
}

// Menu items, the seven measurement kinds and their class commands. Debug items
// the settings asked for before the host object existed are added here, in
// their place in the menu table.
void TOption::RegisterWithHost() {
    // Items marked Always are added, and so are the DebugMode items the settings asked for while
    // no host existed; every pending flag is cleared, asked for or not.
    for (std::size_t i = 0; i < kMenuItems.size(); ++i) {
        if (kMenuItems[i].presence == MenuPresence::Always ||
            (kMenuItems[i].presence == MenuPresence::DebugMode && debugMenuPending_[i]))
            menuIds_[i] = host_.AddMenuItem(kMenuItems[i].text);
        debugMenuPending_[i] = false;
    }
    // The ids of the items at 3 and 4 go into the settings, and Uninstall resets both to 0.
    ctx_.Settings.MvsFieldMenuId = menuIds_[3];
    ctx_.Settings.MvsTempMenuId = menuIds_[4];
    // A handle of 0 means the host did not register that kind; KindOf and the loops below skip it.
    for (const MeasurementKind& k : kMeasurementKinds)
        ctx_.MeasurementHandles[static_cast<std::size_t>(k.index)] = host_.RegisterMeasurement(
            std::string(SeqCmdKeyword(static_cast<SeqCmdKind>(k.index))), k.group, k.code);
    // The items from kForcMenuFirst on are added after the kinds are registered.
    for (std::size_t i = kForcMenuFirst; i < kMenuItems.size(); ++i)
        menuIds_[i] = host_.AddMenuItem(kMenuItems[i].text);
    for (const MeasurementKind& k : kMeasurementKinds) {
        const auto i = static_cast<std::size_t>(k.index);
        if (ctx_.MeasurementHandles[i] == 0) continue;
        // The class command is made with a sequence handle of 0 and paired with its kind;
        // Uninstall clears these pairs before unregistering the kinds.
        ctx_.ClassItemHandles[i] = parts_.commands->CreateCommand(k.index, 0);
        host_.SetSeqCmdItem(ctx_.MeasurementHandles[i], ctx_.ClassItemHandles[i]);
    }
}

// Only the Cryx host may lack GetField; a call that fails or raises says so.
void TOption::ProbeHostGetField() {
    // Other platforms keep HostHasGetField as it is; on Cryx a nonzero return or a HostCallError
    // sets it false, while any other exception propagates.
    if (ctx_.platformKind != Platform::Cryx) return;
    ctx_.HostHasGetField = true;
    try {
        double field = 0;
        std::int32_t status = 0;
        if (host_.GetField(field, status) != 0) ctx_.HostHasGetField = false;
    } catch (const HostCallError&) {
        ctx_.HostHasGetField = false;
    }
}

// Only DebugMode items can be asked for. An item already added returns its id; without a host it
// is marked pending and yields no id; an unknown text throws.
std::optional<std::int32_t> TOption::AddSettingsMenuItem(const std::string& text) {
    for (std::size_t i = 0; i < kMenuItems.size(); ++i) {
        if (kMenuItems[i].presence != MenuPresence::DebugMode || text != kMenuItems[i].text)
            continue;
        if (menuIds_[i] != 0) return menuIds_[i];
        if (!host_.Available()) {
            // Install reads the settings before it creates the host object.
            debugMenuPending_[i] = true;
            return std::nullopt;
        }
        return menuIds_[i] = host_.AddMenuItem(text);
    }
    throw std::invalid_argument("not a menu item of the settings: " + text);
}

// Creates the folders and the default settings file when missing, then reads
// it. Without a root folder (a host that gives none) there is nothing to read.
void TOption::ReadSettings(const AddMenuItemFn& addMenuItem) {
    // Without a root folder the settings keep the defaults ResetForInstall gave them, and only a
    // warning is shown.
    if (!services_.paths) {
        ShowStatus(StatusLevel::Warning, "No root folder: the settings were not read");
        return;
    }
    const SettingsReporter report{status_, boxes_};
    CreateSettingsLayout(*services_.paths, report);
    const SettingsEnvironment env{
        ctx_.platformKind, ctx_.SimulationFlags, *services_.paths, clock_, status_, boxes_,
        addMenuItem};
    ReadSystemSettings(env, ctx_.Settings);
    // These two values are copied out so that later checks read them from the context.
    ctx_.DebugPrompt = ctx_.Settings.DebugPrompt;
    ctx_.ShowLocateButton = ctx_.Settings.ShowLocateButton;
}

// ---- Uninstall -------------------------------------------------------------

HResult TOption::Uninstall(std::int32_t& Value) {
    // Value becomes 1 only when the steps ran to the end; an earlier uninstall or a declined
    // confirmation leaves 0 with S_Ok.
    Value = 0;
    return Guarded("Uninstall", [&] {
        if (UninstallSteps()) Value = 1;
    });
}

bool TOption::UninstallSteps() {
    if (ctx_.OptionState == -1) return false;
    if (!ConfirmDeactivate()) return false;
    // Pending emergencies are reported, and the host's messages are pumped, while the option is
    // still installed.
    parts_.hardware->ReportPendingEmergencies();
    // Their lines reach the log while it still takes them.
    if (services_.loop && services_.loop->IsHostThread()) services_.loop->ProcessMessages();
    // With OptionState -1 every later entry point but Uninstall refuses, and the threads' short
    // delays end at once so the joins below finish.
    ctx_.OptionState = -1;
    // No poll tick runs while the workers are joined.
    parts_.windows->DisableTimers();
    StopAndJoinWorkers();
    parts_.hardware->StopCoilThermometer();
    parts_.hardware->LowerAndStopMotor();
    parts_.hardware->ShutDownOvenIfActive();

    // Each kind's class command is cleared before any kind is unregistered, and only kinds the
    // host registered are touched.
    for (int k = 1; k <= 7; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (ctx_.MeasurementHandles[i] != 0)
            host_.ClrSeqCmdItem(ctx_.MeasurementHandles[i], ctx_.ClassItemHandles[i]);
    }
    for (int k = 1; k <= 7; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (ctx_.MeasurementHandles[i] != 0)
            host_.UnRegisterMeasurement(ctx_.MeasurementHandles[i]);
    }
    // Always items are deleted with their stored ids; DebugMode items only when added, and their
    // ids are reset so that a later Install starts clear.
    for (std::size_t i = 0; i < kMenuItems.size(); ++i) {
        const bool optional = kMenuItems[i].presence == MenuPresence::DebugMode;
        if (optional && menuIds_[i] == 0) continue;
        host_.DeleteMenuItem(kMenuItems[i].text, menuIds_[i]);
        if (optional) menuIds_[i] = 0;
    }
    ctx_.Settings.MvsFieldMenuId = ctx_.Settings.MvsTempMenuId = 0;
    ReleaseResources();
    return true;
}

// The controller is freed before the host object is released; released_ records that this ran, so
// the path through Install does not repeat it.
void TOption::ReleaseResources() {
    parts_.hardware->DisconnectVsm();
    if (ctx_.platformKind == Platform::Cryx) parts_.hardware->UnloadCommunicationLibrary();
    controller_.reset();
    host_.Release();
    ctx_.HostAvailable = false;
    ctx_.FrequencyChoices.clear();
    ctx_.KeepRatioChoices.clear();
    ctx_.GainRangeNames.clear();
    parts_.windows->CloseAll();
    parts_.commands->DestroyAll();
    msClock_.reset();
    released_ = true;
}

// Asks the operator before deactivating through an initialization, a running
// sequence or a measurement; true to go on.
bool TOption::ConfirmDeactivate() {
    // Each busy condition asks its own question and any No refuses. Once something was asked, a
    // final warning must also get a Yes; for example a running measurement with Yes then Yes
    // returns true, and with nothing busy no box appears.
    bool asked = false;
    if (ctx_.OptionState == 1) {
        parts_.windows->RestoreControlCenter();
        asked = true;
        if (!Ask("Unable to Deactivate VSM.  VSM is currently initializing.  Force Deactivate?",
                 BoxButtons::YesNo, BoxAnswer::Yes))
            return false;
    }
    // A failing controller call here throws out of Uninstall through Guarded, which leaves the
    // option installed.
    if (controller_ && controller_->SequenceRunning(false)) {
        asked = true;
        if (!Ask("Unable to Deactivate VSM, a Sequence File is running. Force Deactivate?",
                 BoxButtons::YesNo, BoxAnswer::Yes))
            return false;
    }
    if (MeasurementRunning()) {
        parts_.windows->RestoreControlCenter();
        asked = true;
        if (!Ask("Unable to Deactivate VSM.  VSM is currently completing a measurement.  Force "
                 "Deactivate?",
                 BoxButtons::YesNo, BoxAnswer::Yes))
            return false;
    }
    return !asked || Ask("Forcing Deactivate may cause a software crash. Please exit Tessaly after "
                         "forcing the Deactivate. Continue Deactivate?",
                         BoxButtons::YesNo, BoxAnswer::Yes);
}

// Asks both threads to end and waits for them before anything they use is
// freed, pumping the host's messages so that a thread sending to a window is
// not left waiting on us. (The short delays between the requests would end at
// once: OptionState is already -1 here; the joins take their place.)
void TOption::StopAndJoinWorkers() {
    // The start request is withdrawn and a cancel raised before termination, so a measurement in
    // progress can end early.
    if (runMeasure_) {
        runMeasure_->StartRequest = false;
        runMeasure_->CancelRequest = true;
        runMeasure_->Terminate();
    }
    if (locate_) locate_->Terminate();
    // Messages are pumped only on the host thread; elsewhere the loop just waits, 25 ms per join
    // attempt.
    const bool pump = services_.loop && services_.loop->IsHostThread();
    if (runMeasure_)
        while (!runMeasure_->Join(Milliseconds(25)))
            if (pump) services_.loop->ProcessMessages();
    if (locate_)
        while (!locate_->Join(Milliseconds(25)))
            if (pump) services_.loop->ProcessMessages();
    // Both pointers are reset only after both threads have ended, so OptionThreads then sees null.
    runMeasure_.reset();
    locate_.reset();
}

// ---- Sequences -------------------------------------------------------------

bool TOption::PreSequenceCheck(std::int32_t lMode) {
    // The checks run in order and the first one to fail shows its box: readiness, the install
    // wizard, centring, standby, then the data file.
    if (ctx_.SystemReadyState >= 1) {
        boxes_.ShowMessageBox(BoxLevel::Warning, RefusalText(ctx_.SystemReadyState),
                              BoxButtons::Ok);
        return false;
    }
    if (parts_.windows->IsWizardActive()) {
        boxes_.ShowMessageBox(BoxLevel::Warning,
                              "The Install Wizard must be closed before measuring.",
                              BoxButtons::Ok);
        return false;
    }
    if (ctx_.SampleLocation == NO_VALUE) {
        boxes_.ShowMessageBox(BoxLevel::Warning, "The Sample must be centered before measuring.",
                              BoxButtons::Ok);
        return false;
    }
    int temperature = 0, field = 0, chamber = 0, fourth = 0;
    // The standby question appears only when the controller answers 0 and reports a first status
    // of 10; Cancel refuses.
    if (controller_ && controller_->ReadSystemStatus(temperature, field, chamber, fourth) == 0 &&
        temperature == 10 &&
        !Ask("The system is in standby. VSM measurements may not work properly. OK to continue "
             "or CANCEL to quit",
             BoxButtons::OkCancel, BoxAnswer::Ok))
        return false;
    const bool chosen = parts_.dataFiles->FileChosen();
    if (!chosen || !parts_.dataFiles->ChosenFileExists()) {
        const char* question = chosen
                                   ? "Unable to open Datafile. OK to use Default or CANCEL to quit"
                                   : "No Datafile Specified for Sequence. OK to use Default or "
                                     "CANCEL to quit";
        // A macro run (lMode 2) switches to the default file without asking.
        if (lMode != 2 && !Ask(question, BoxButtons::OkCancel, BoxAnswer::Ok)) return false;
        parts_.dataFiles->UseDefaultFile();
    }
    return true;
}

// lMode 2 is marked as a macro run before the checks; any other mode becomes run mode 1 on Cryx
// and 2 elsewhere, but only after the checks pass.
bool TOption::SubmitDatafileSteps(std::int32_t lMode) {
    ctx_.SequenceRunMode = 0;
    ctx_.MacroRunning = 0;
    if (lMode == 2) {
        ctx_.SequenceRunMode = 2;
        ctx_.MacroRunning = 1;
    }
    if (!PreSequenceCheck(lMode)) return false;
    if (lMode != 2) {
        ctx_.SequenceRunMode = ctx_.platformKind == Platform::Cryx ? 1 : 2;
        ctx_.MacroRunning = 0;
        ShowStatus(StatusLevel::Info, "Starting VSM sequence");
    }
    return true;
}

// A refused or failed submission leaves no sequence behind, so the next run
// is checked again. The release of a refused run still goes the way the
// submission routed it.
bool TOption::SubmitOrRefuse(std::int32_t lMode, bool releaseHost) {
    // A thrown check clears the sequence and rethrows, and a refusal clears it as well, so
    // SequenceRunMode is 0 again and the next line submits afresh.
    bool passed = false;
    try {
        passed = SubmitDatafileSteps(lMode);
    } catch (...) {
        ClearSequence();
        throw;
    }
    if (!passed) {
        // Only a refusal met while a line is already holding the host (releaseHost) sends the
        // release here.
        if (releaseHost) Send("HOLDOFF -1");
        ClearSequence();
    }
    return passed;
}

void TOption::ClearSequence() {
    ctx_.SequenceRunMode = 0;
    ctx_.MacroRunning = 0;
}

// The file name is not used. Value 1 reports a refused submission and 0 one that passed.
HResult TOption::SubmitDatafile(const std::string&, std::int32_t lMode, std::int32_t& Value) {
    Value = 0;
    return WhileInstalled("SubmitDatafile", [&] {
        if (!SubmitOrRefuse(lMode, false)) Value = 1;
    });
}

HResult TOption::RunSequenceMeasurement(std::int32_t hMeasure, const std::string& szParams,
                                        std::int32_t& Value) {
    Value = 1;
    return WhileInstalled("RunSequenceMeasurement", [&] {
        // A line with no sequence submitted first submits as a macro; a refusal has already
        // released the host and returns with Value 1.
        if (ctx_.SequenceRunMode == 0 && !SubmitOrRefuse(2, true)) return;
        if (hMeasure != 0) {
            // The host is held before the line runs; a Value of 0 from the commands leaves the
            // release to the runner or the thread it handed work to.
            Send("HOLDOFF 1 10080");
            const int kind = KindOf(hMeasure);
            Value = kind == 0 ? 1 : parts_.commands->Run(kind, szParams);
        }
        // Every other outcome (hMeasure 0, an unknown kind or a nonzero result) releases the hold
        // here.
        if (Value != 0) Send("HOLDOFF -1");
    });
}

// ---- Commands by handle ----------------------------------------------------

HResult TOption::GetClassItem(std::int32_t hMeasure, std::int32_t, std::int32_t hSeqCmd,
                              std::int32_t& Value) {
    return WhileInstalled("GetClassItem", [&] {
        const int kind = KindOf(hMeasure);
        // An unknown kind throws, so the host sees E_Fail rather than a handle.
        if (kind == 0) throw std::invalid_argument("unknown measurement kind");
        Value = parts_.commands->CreateCommand(kind, hSeqCmd);
    });
}

HResult TOption::DestroySeqCmd(std::int32_t, std::int32_t hSeqCmd, std::int32_t& Value) {
    return WhileInstalled("DestroySeqCmd", [&] { Value = parts_.commands->Destroy(hSeqCmd); });
}

HResult TOption::ParseCommandString(std::int32_t hMeasure, std::int32_t hSeqCmd,
                                    const std::string& szParams, std::int32_t& Value) {
    Value = 1;
    return WhileInstalled("ParseCommandString", [&] {
        const auto blank = szParams.find(' ');
        // The text must start with "VSM" and have a blank at index 1 or later; for "VSM 5 10" the
        // blank is at 3 and "5 10" is parsed, up to 999 characters after it.
        if (blank == std::string::npos || blank < 1 || szParams.rfind("VSM", 0) != 0) return;
        const int kind = KindOf(hMeasure);
        if (kind == 0 || !parts_.commands->Exists(hSeqCmd)) return;
        Value = parts_.commands->Parse(kind, hSeqCmd, szParams.substr(blank + 1, 999));
    });
}

HResult TOption::GetEditorString(std::int32_t hMeasure, std::int32_t hSeqCmd, std::string& Value) {
    // "**ERROR**" remains when the kind is unknown or the commands give no string.
    Value = "**ERROR**";
    return WhileInstalled("GetEditorString", [&] {
        const int kind = KindOf(hMeasure);
        if (kind == 0) return;
        if (auto s = parts_.commands->EditorString(kind, hSeqCmd)) Value = *s;
    });
}

HResult TOption::GetFileString(std::int32_t hMeasure, std::int32_t hSeqCmd, std::string& Value) {
    Value = "**ERROR**";
    return WhileInstalled("GetFileString", [&] {
        const int kind = KindOf(hMeasure);
        if (kind == 0) return;
        if (auto s = parts_.commands->FileString(kind, hSeqCmd)) Value = *s;
    });
}

HResult TOption::GetToolbarString(std::int32_t hMeasure, std::int32_t, std::string& Value) {
    Value = "**ERROR**";
    return WhileInstalled("GetToolbarString", [&] {
        const int kind = KindOf(hMeasure);
        // kMeasurementKinds is read at kind - 1, so kind 1 takes its first entry.
        if (kind != 0) Value = kMeasurementKinds[static_cast<std::size_t>(kind - 1)].toolbarText;
    });
}

HResult TOption::EditSeqCommand(std::int32_t hMeasure, std::int32_t hSeqCmd, std::int32_t& Value) {
    Value = 1;
    return WhileInstalled("EditSeqCommand", [&] {
        const int kind = KindOf(hMeasure);
        if (kind == 0 || !parts_.commands->Exists(hSeqCmd)) return;
        // Only an OK from the dialog sets 0; the default windows return 2 and never do.
        if (parts_.windows->EditModal(kind, hSeqCmd) == BoxAnswer::Ok) Value = 0;
    });
}

// These entry points do nothing beyond their refusal after Uninstall.
HResult TOption::InitParams(std::int32_t, std::int32_t, std::int32_t&) {
    return WhileInstalled("InitParams", [] {});
}

HResult TOption::Configure(std::int32_t& Value) {
    Value = 0;
    return WhileInstalled("Configure", [] {});
}

HResult TOption::AbortMeasurement(std::int32_t, std::int32_t, std::int32_t& Value) {
    Value = 0;  // no kind aborts anything
    return WhileInstalled("AbortMeasurement", [] {});
}

HResult TOption::QueryAbort(std::int32_t, std::int32_t& Value) {
    Value = 0;
    return WhileInstalled("QueryAbort", [] {});
}

// ---- Menus -----------------------------------------------------------------

HResult TOption::CommandMessage(std::int32_t lMsgId, std::int32_t, std::int32_t,
                                std::int32_t& Value) {
    // Every path writes Value, refusals included.
    Value = 0;
    return WhileInstalled("CommandMessage", [&] {
        // An id of 0 is ignored, since items never added keep id 0 in menuIds_.
        if (lMsgId == 0) return;
        std::size_t i = 0;
        while (i < menuIds_.size() && menuIds_[i] != lMsgId) ++i;
        if (i == menuIds_.size()) return;
        IOptionWindows& w = *parts_.windows;
        switch (kMenuItems[i].action) {
            case MenuAction::InstallWizard:
                if (MeasurementRunning()) {
                    boxes_.ShowMessageBox(BoxLevel::Warning,
                                          "Measuring is in process, you must stop measuring "
                                          "before running the Install/Remove Sample Wizard",
                                          BoxButtons::Ok);
                    return;
                }
                w.SetupInstallSample();
                w.Show(MenuAction::InstallWizard);
                return;
            case MenuAction::ManualLocate:
                // With ShowLocateButton set the manual locate window opens directly, even during a
                // measurement; otherwise the install wizard is set up for a manual locate and
                // shown.
                if (ctx_.ShowLocateButton) {
                    w.Show(MenuAction::ManualLocate);
                    return;
                }
                if (MeasurementRunning()) {
                    boxes_.ShowMessageBox(BoxLevel::Warning,
                                          "Measuring is in process, you must stop measuring "
                                          "before running the Manual Locate Wizard",
                                          BoxButtons::Ok);
                    return;
                }
                w.SetupManualLocate();
                w.Show(MenuAction::InstallWizard);
                return;
            default:
                w.Show(kMenuItems[i].action);
                return;
        }
    });
}

// ---- Oven and results ------------------------------------------------------

HResult TOption::GetTemperature(double& fTemp, std::int32_t& fStatus, std::int32_t& Value) {
    Value = 0;
    // Value is always 0 here; a failure is reported only through the HResult, and the default oven
    // gives a temperature and status of 0.
    return WhileInstalled("GetTemperature", [&] { parts_.oven->GetTemperature(fTemp, fStatus); });
}

HResult TOption::SetTemperature(double fTemp, double fRate, std::int32_t fApproach,
                                std::int32_t& Value) {
    Value = 0;
    return WhileInstalled("SetTemperature",
                          [&] { parts_.oven->SetTemperature(fTemp, fRate, fApproach); });
}

HResult TOption::GetResults(std::int32_t, std::optional<std::vector<std::string>>& results) {
    // Each record is handed out once: nullopt means no record was written since the last call.
    return WhileInstalled("GetResults", [&] { results = parts_.dataFiles->TakeLastRecord(); });
}

}  // namespace vsm
