/*
 * Runs the control center's poll timer. Tag 1 makes the next tick bring the hardware up through
 * InitializeVsm and then moves to tag 2, and tag 0 stops polling. Each tick feeds the field poll,
 * updates the controller status while a controller link exists, and runs the window's hook. It
 * then refreshes the motor temperatures, checks the vacuum and polls CAN emergencies. Modules are
 * handed out as shared pointers copied under a mutex, so a tick keeps them alive across a
 * concurrent disconnect.
 */
#include "ui/ControlCenter.h"

#include <exception>
#include <utility>

#include "can/CanModules.h"
#include "controller/IControllerChannel.h"
#include "core/RunState.h"
#include "core/SimBit.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

constexpr double kPollIntervalMs = 1000;
constexpr double kTemperatureRefreshMs = 1000;
// Motor module parameters read over SDO for the heatsink and board temperatures.
constexpr int kParamHeatsinkTemperature = 43;
constexpr int kParamBoardTemperature = 44;

}  // namespace

ControlCenter::ControlCenter(ControlCenterInputs in)
    : in_(std::move(in)),
      pollTimer_(
          in_.loop, [this](Timer&) { PollTimerTick(); }, kPollIntervalMs) {
    // The system starts not ready.
    in_.run.SystemReadyState = 1;
}

ControlCenter::~ControlCenter() {
    // Switched off before the members go, since the tick callback uses this object.
    pollTimer_.SetEnabled(false);
}

void ControlCenter::ShowStatus(int level, const std::string& text) {
    in_.status.ShowStatus(level, text);
}

bool ControlCenter::Simulated(int bit) const {
    return (in_.run.SimulationFlags & bit) != 0;
}

std::shared_ptr<CanModules> ControlCenter::Modules() const {
    // Copies the pointer under the lock; callers then use their copy without it.
    std::lock_guard lock(modulesMutex_);
    return modules_;
}

void ControlCenter::ArmPollTimer() {
    pollTimer_.SetTag(1);
    pollTimer_.SetEnabled(true);
}

void ControlCenter::DisableTimers() {
    pollTimer_.SetTag(0);
    pollTimer_.SetEnabled(false);
}

void ControlCenter::SetDatafileName(const std::string& name) {
    // E.g. "" gives "VSM [No Datafile]" and "run1.dat" gives "VSM [run1.dat]".
    caption_ = titlePrefix_ + "[" + (name.empty() ? "No Datafile" : name) + "]";
}

// The tick switches its timer off while it runs, so a message box inside it
// never lets a second tick start; the timer comes back on even when a step
// failed, or polling would end for good.
void ControlCenter::PollTimerTick() {
    // A tick while disabled or after tag 0 does nothing.
    if (!pollTimer_.Enabled() || pollTimer_.Tag() == 0) return;
    pollTimer_.SetEnabled(false);
    try {
        if (pollTimer_.Tag() == 1) {
            InitializeVsm();
            // Moves to tag 2 only when the bring-up left the tag above 0, so the bring-up runs
            // once and a stop it requested holds.
            if (pollTimer_.Tag() != 0) pollTimer_.SetTag(2);
        }
        in_.startup.PollControllerField();
        if (IControllerChannel* controller = in_.controller ? in_.controller() : nullptr) {
            // Made on the first tick that finds a controller link, then kept.
            if (!cryxStatus_)
                cryxStatus_.emplace(CryxStatusInputs{
                    .controller = *controller,
                    .run = in_.run,
                    .systemData = in_.settings.SystemData,
                    .shutdownTime = in_.cal.Motor.ShutdownTime,
                    .platform = in_.run.platformKind,
                    .status = in_.status,
                    .clock = in_.clock,
                    .chamberTemperature = in_.chamberTemperature,
                    .lowerMotor = in_.lowerMotor,
                    .motorSimulated = [this] { return Simulated(SimBit::MotorModule); }});
            cryxStatus_->Update();
        }
        if (tickHook_) tickHook_();
        RefreshMotorTemperatures();
        MotorPressureCheck();
        if (auto modules = Modules()) modules->can->Emergencies().PollEmergencies(0);
    } catch (const std::exception& e) {
        // An exception skips the rest of this tick's steps and is shown in the status line.
        ShowStatus(StatusLevel::Error, std::string("Exception: ") + e.what());
    }
    if (pollTimer_.Tag() != 0) pollTimer_.SetEnabled(true);
}

// Readings of 0 or below are kept out: the measurement thread's
// over-temperature stop compares the last good ones.
void ControlCenter::RefreshMotorTemperatures() {
    const double now = ToMilliseconds(in_.clock.Now());
    // With ticks exactly 1000 ms apart the difference equals the limit, so the temperatures are
    // read on every second tick.
    if (now - temperaturesReadAtMs_ <= kTemperatureRefreshMs) return;
    auto modules = Modules();
    if (!modules) return;
    double value = 0;
    if (modules->motor->ReadSDO(kParamHeatsinkTemperature, value) == 0 && value > 0)
        heatsinkTemperature_ = value;
    if (modules->motor->ReadSDO(kParamBoardTemperature, value) == 0 && value > 0)
        boardTemperature_ = value;
    temperaturesReadAtMs_ = now;
}

void ControlCenter::MotorPressureCheck() {
    auto modules = Modules();
    if (!modules) return;
    // A result of 1 lowers the amplitude to 2 mm and 2 only warns; each tick that returns either
    // shows the status line and a message box again.
    switch (modules->motor->MonitorMotorSystem()) {
        case 1: {
            const std::string text =
                "High vacuum detected. Motor amplitude is reduced to 2mm to prevent motor "
                "overheating.";
            ShowStatus(StatusLevel::Warning, text);
            in_.boxes.ShowMessageBox(BoxLevel::Warning, text, BoxButtons::Ok);
            in_.startup.UpdateAmplitude(2.0);
            break;
        }
        case 2: {
            const std::string text =
                "High vacuum detected. Unable to reduce motor amplitude. Motor may overheat.";
            ShowStatus(StatusLevel::Warning, text);
            in_.boxes.ShowMessageBox(BoxLevel::Warning, text, BoxButtons::Ok);
            break;
        }
        default:
            break;
    }
}

}  // namespace vsm
