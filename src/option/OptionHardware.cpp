/*
 * Builds and wires the option's hardware side. The constructor makes a ControlCenter and hands it
 * callbacks to reread settings, load calibrations and the data map, create CAN modules, home and
 * lower the motor, and read the chamber temperature. It also registers the centering target with
 * the message loop and creates the message relay. The centering window and positioning are created
 * on first use. Each CreateModules call builds a fresh library, bus, motor and VSM and wires their
 * emergencies. Positioning is made only once and reaches whatever module set the center holds now
 * through CurrentMotor. The fault stop and window hooks set afterward are read later, when modules
 * are made or windows change.
 */
#include "option/OptionHardware.h"

#include <exception>
#include <utility>

#include "can/CanModules.h"
#include "canlib/CanOpenLibrary.h"
#include "canlib/ICanTransport.h"
#include "config/DataMap.h"
#include "config/SystemSettings.h"
#include "config/calibration/Calibration.h"
#include "controller/IControllerChannel.h"
#include "core/NoValue.h"
#include "hostlink/HostObject.h"
#include "platform/MessageLoop.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"
#include "positioning/MotorLink.h"

namespace vsm {
namespace {

// Motor parameter written with 0 by LowerAndStopMotor; kNoCard is the result of a transfer made
// while no modules exist.
constexpr int kParamMotorState = 8;
constexpr int kNoCard = 6;

// The motor module that is connected now, for positioning, which outlives
// each set of modules. Without one every transfer finds no card.
class CurrentMotor final : public IPositioningMotor {
  public:
    explicit CurrentMotor(const ControlCenter& center) : center_(center) {}
    int SendSDO(int param, double value) override {
        return With([&](TMotorPositioning& m) { return m.SendSDO(param, value); });
    }
    int SendSDO(int param, int value) override {
        return With([&](TMotorPositioning& m) { return m.SendSDO(param, value); });
    }
    int ReadSDO(int param, double& value) override {
        return With([&](TMotorPositioning& m) { return m.ReadSDO(param, value); });
    }
    int ReadSDO(int param, int& value) override {
        return With([&](TMotorPositioning& m) { return m.ReadSDO(param, value); });
    }
    int SetAmplitude(double amplitude, double rate) override {
        return With([&](TMotorPositioning& m) { return m.SetAmplitude(amplitude, rate); });
    }
    bool Simulated() const override {
        auto modules = center_.Modules();
        // Having no modules counts as simulated.
        return !modules || modules->motor->Simulated();
    }

  private:
    template <class F>
    int With(F&& f) {
        // The module set is fetched on every call, so a transfer made after the modules are
        // rebuilt reaches the new motor.
        auto modules = center_.Modules();
        if (!modules) return kNoCard;
        TMotorPositioning motor(*modules->motor);
        return f(motor);
    }
    const ControlCenter& center_;
};

}  // namespace

OptionHardware::OptionHardware(OptionHardwareInputs in)
    : in_(std::move(in)),
      centerTarget_([this]() -> CenteringWindow& { return CenterWindow(); }, in_.ctx) {
    OptionContext& ctx = in_.ctx;
    const HostServices& s = in_.services;
    center_ = std::make_unique<ControlCenter>(ControlCenterInputs{
        .run = ctx,
        .clock = *s.clock,
        .loop = *s.loop,
        .status = *s.status,
        .boxes = *s.messageBoxes,
        .settings = ctx.Settings,
        .cal = cal_,
        .readSettings =
            [this] {
                // The motor limits are copied after every reread, so the motor record follows the
                // settings just read.
                in_.readSettings();
                // The settings' motor limits (temperatures, pressures, follow
                // error, standby time) are the motor record's.
                ApplyMotorLimits(in_.ctx.Settings.Motor, cal_.Motor);
                return 0;
            },
        .loadCoilCalibration =
            [this] {
                LoadCoilCalibration(CalibrationEnv(), in_.ctx.Settings.Calibration.CoilFile,
                                    in_.ctx.Settings, cal_);
            },
        .loadDataMap =
            [this] {
                // Without a paths service the data map is not loaded.
                if (!in_.services.paths) return;
                LoadDataMap(0, in_.ctx.Settings.SystemData, *in_.services.paths,
                            SettingsReporter{*in_.services.status, *in_.services.messageBoxes});
            },
        .controller = in_.controller,
        .createModules = [this] { return CreateModules(); },
        .homeMotor = [this](int mode) { return Positioning().HomeMotor(mode == 1); },
        .resetPositioning =
            [this] {
                // Resetting positioning forgets the sample location and starts centering again
                // from the system data.
                in_.ctx.SampleLocation = NO_VALUE;
                centering_.Initialize(in_.ctx.Settings.SystemData);
            },
        .lowerMotor = [this] { Positioning().LowerMotor(); },
        .chamberTemperature =
            [this](double& kelvin) {
                std::int32_t status = 0;
                try {
                    // Benchex reads the chamber temperature through its own host call and other
                    // platforms through the base system. A host exception becomes a failed read.
                    if (in_.ctx.platformKind == Platform::Benchex)
                        return in_.host.GetChamberTemp(kelvin, status) == 0;
                    return in_.host.BaseSysGetTemperature(kelvin, status) == 0;
                } catch (const std::exception&) {
                    return false;
                }
            },
        .oven = oven_,
        .startup = startup_});
    // The handle is kept for unregistering in the destructor, where 0 means nothing was
    // registered.
    centerHandle_ = in_.services.loop->RegisterWindow(centerTarget_, CenteringWindow::kCaption);
    messages_ = std::make_unique<ControlCenterMessages>(ControlCenterMessagesInputs{
        .loop = *in_.services.loop,
        .status = *in_.services.status,
        .showCenter =
            [this](double center) {
                // Updates that arrive before the centering window exists are dropped.
                if (centerWindow_) centerWindow_->SetLocationText(FormatFixed(center, 3));
            },
        .showAutoCenter =
            [this](double dT, double dK, double dH) {
                if (centerWindow_) centerWindow_->ShowAutoCenterSettings(dT, dK, dH);
            },
        .changed =
            [this] {
                if (windowsChanged_) windowsChanged_();
            }});
}

OptionHardware::~OptionHardware() {
    // Unregisters the window so the loop is not left holding this object's centering target.
    if (centerHandle_ != 0) in_.services.loop->UnregisterWindow(centerHandle_);
}

void OptionHardware::SetMotorFaultStop(std::function<void(int)> stop) {
    // Kept in faultOthers_, which CreateModules passes to each new motor through
    // SetOtherFaultActions.
    faultOthers_.stopMeasurement = std::move(stop);
}

void OptionHardware::SetWindowHooks(WindowHooks hooks) {
    // The amplitude hook goes into the startup record that the ControlCenter was given at
    // construction.
    startup_.updateAmplitude = std::move(hooks.amplitude);
    windowsChanged_ = std::move(hooks.changed);
}

CenteringWindow& OptionHardware::CenterWindow() {
    // Created on first use; creating it also creates positioning if that does not exist yet.
    if (!centerWindow_) {
        const HostServices& s = in_.services;
        centerWindow_ = std::make_unique<CenteringWindow>(CenteringWindowInputs{
            .run = in_.ctx,
            .positioning = Positioning(),
            .centering = centering_,
            .motorCal = cal_.Motor,
            .coilCal = cal_.Coil,
            .status = *s.status,
            .boxes = *s.messageBoxes,
            .updateCenter = [this](double center) { messages_->UpdateCenter(center); }});
    }
    return *centerWindow_;
}

TPositioning& OptionHardware::Positioning() {
    // Created once, including the CurrentMotor it drives, and kept for every later module set.
    if (!positioning_) {
        OptionContext& ctx = in_.ctx;
        const HostServices& s = in_.services;
        currentMotor_ = std::make_unique<CurrentMotor>(*center_);
        positioning_ = std::make_unique<TPositioning>(PositioningInputs{
            .motor = *currentMotor_,
            .motorCal = cal_.Motor,
            .coilCal = cal_.Coil,
            .run = ctx,
            .centering = centering_,
            .status = *s.status,
            .delay = DelayContext{*s.clock, s.loop, [&ctx] { return ctx.OptionState == -1; }},
            .controller = in_.controller(),
            .traceMode = [&ctx] { return ctx.Settings.SystemData.TraceMode; },
            .updateCenter = [this](double center) { messages_->UpdateCenter(center); }});
    }
    return *positioning_;
}

CalibrationEnvironment OptionHardware::CalibrationEnv() {
    return CalibrationEnvironment{in_.ctx.platformKind, in_.ctx.SimulationFlags,
                                  *in_.services.status, *in_.services.messageBoxes};
}

// A new CAN library on a fresh transport from the host, the bus manager over
// it and the modules over that. Without a CAN interface the library has no
// transport and its card does not open.
std::shared_ptr<CanModules> OptionHardware::CreateModules() {
    OptionContext& ctx = in_.ctx;
    const HostServices& s = in_.services;
    auto m = std::make_shared<CanModules>();
    std::unique_ptr<can::ICanTransport> transport;
    // With no transport opener the library gets a null transport, so its card does not open.
    if (s.openCanTransport) transport = s.openCanTransport();
    m->library = std::make_unique<can::CanOpenLibrary>(*s.clock, *s.status, std::move(transport));
    m->can = std::make_unique<TCAN>(
        TCanInputs{.library = *m->library,
                   .clock = *s.clock,
                   .status = *s.status,
                   .systemData = ctx.Settings.SystemData,
                   .systemReadyState = ctx.SystemReadyState,
                   .simulationFlags = ctx.SimulationFlags,
                   .optionState = ctx.OptionState,
                   .motorFault = {ctx.MeasuringState, ctx.SystemReadyState, ctx.SampleLocation},
                   .controller = in_.controller(),
                   .boxes = s.messageBoxes,
                   .loop = s.loop});
    // The motor and the VSM share one delay context whose stop test is OptionState == -1.
    const DelayContext delay{*s.clock, s.loop, [&ctx] { return ctx.OptionState == -1; }};
    m->motor = std::make_unique<TMotor>(TMotorInputs{
        .can = *m->can,
        .delay = delay,
        .status = *s.status,
        .systemData = ctx.Settings.SystemData,
        .calibration = cal_.Motor,
        .simulationFlags = ctx.SimulationFlags,
        .loadCalibration =
            [this](const std::vector<std::string>& module, const std::vector<std::string>& head) {
                LoadMotorCalibration(CalibrationEnv(), module, head, in_.ctx.Settings, cal_);
            },
        .controller = in_.controller()});
    // Construction follows dependency order: bus, motor, the motor link, then the VSM that uses
    // the link.
    m->motorLink = std::make_unique<TMotorVsmLink>(*m->motor);
    m->vsm = std::make_unique<TVsm>(
        TVsmInputs{.can = *m->can,
                   .library = *m->library,
                   .delay = delay,
                   .systemData = ctx.Settings.SystemData,
                   .calibration = cal_,
                   .simulationFlags = ctx.SimulationFlags,
                   .platformKind = ctx.platformKind,
                   .motor = *m->motorLink,
                   .loadCalibration =
                       [this](const std::vector<std::string>& module,
                              const std::vector<std::string>& preamp, bool simulated) {
                           const CalibrationEnvironment env = CalibrationEnv();
                           int r = LoadVsmCalibration(env, module, preamp, in_.ctx.Settings, cal_);
                           // A simulated module stands for the whole instrument.
                           if (simulated) {
                               LoadMotorCalibration(env, {}, {}, in_.ctx.Settings, cal_);
                               LoadCoilCalibration(env, in_.ctx.Settings.Calibration.CoilFile,
                                                   in_.ctx.Settings, cal_);
                           }
                           return r;
                       },
                   .field = [this] { return ControllerReading(3); },
                   .temperature = [this] { return ControllerReading(2); }});
    // This may be the call that first creates positioning.
    LinkLowerEndMove(*m->motor, Positioning());
    m->vsmEmergencies = std::make_unique<VsmEmergencySource>(*m->vsm);
    // Each new module set gets its own emergency wiring; the previous set's wiring belongs to its
    // own objects.
    m->can->Emergencies().SetEmergencyModules({m->vsmEmergencies.get(), m->motor.get()});
    m->can->Emergencies().SetMotorFaultActions(m->motor.get());
    m->motor->SetOtherFaultActions(&faultOthers_);
    return m;
}

// One controller data item (2 temperature, 3 field) for the detection
// module's own simulation; 0 when it does not read.
double OptionHardware::ControllerReading(int index) {
    IControllerChannel* controller = in_.controller();
    if (!controller) return 0;
    TFields fields{};
    // The request mask has bit (index - 1) set: 2 asks for bit 1 (value 2) and 3 asks for bit 2
    // (value 4). The reading comes back in fields[index].
    if (controller->ReadSystemData(std::int32_t{1} << (index - 1), false, fields, 30) != 0)
        return 0;
    // A field left at NO_VALUE reads as 0, the same as a failed read.
    return fields[static_cast<std::size_t>(index)] == NO_VALUE
               ? 0
               : fields[static_cast<std::size_t>(index)];
}

void OptionHardware::ReportPendingEmergencies() {
    // Does nothing while no modules exist.
    if (auto modules = center_->Modules()) modules->can->Emergencies().PollEmergencies(1);
}

// The sample lowered, then the motor switched off in any case.
void OptionHardware::LowerAndStopMotor() {
    auto modules = center_->Modules();
    if (!modules) return;
    Positioning().LowerMotor();
    // The switch-off is sent whatever lowering did, but only when modules exist.
    modules->motor->SendSDO(kParamMotorState, 0);
}

void OptionHardware::DisconnectVsm() {
    center_->DisconnectVsm(false);
}

}  // namespace vsm
