// The control center's hardware bring-up and release.
#include <exception>
#include <string>

#include "can/CanModules.h"
#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"
#include "core/NoValue.h"
#include "core/RunState.h"
#include "core/SimBit.h"
#include "platform/Delay.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"
#include "ui/ControlCenter.h"

namespace vsm {
namespace {

constexpr const char* kSimulating = "Simulating";
constexpr int kParamSyncCable = 22;  // detection module: the synchronization line

// First failure wins: a later step never hides an earlier one.
void Keep(int& result, int next) {
    // Zero means success so far, and any nonzero value is kept: Keep(c, 3) then Keep(c, 5) leaves
    // 3.
    if (result == 0) result = next;
}

}  // namespace

// Brings the hardware up through ConnectVsm. On failure it polls emergencies, marks the bus and
// every module simulated, and frees the CAN board, so the rest of start-up runs on emulation. It
// then tries the coil thermometer and the field stream, sets the title prefix, and sets
// SystemReadyState from the connect result alone.
void ControlCenter::InitializeVsm() {
    initializing_ = true;
    TSystemData& d = in_.settings.SystemData;
    d.MotorFault = 0;
    d.InUseForce.clear();
    // Every in-use field starts as the simulation text. An empty InUseForce later picks the
    // full-simulation title over the semi-simulation one.
    d.InUseVSM = d.InUseMOTOR = d.InUseMOTORHEAD = d.InUseOVEN = kSimulating;

    in_.readSettings();
    // Kept apart from in_.settings.OvenType, which DisconnectVsm sets to 0 and ConnectSteps
    // restores from this copy.
    configuredOvenType_ = in_.settings.OvenType;
    ovenDiagVisible_ = in_.settings.OvenType > 0;
    if (in_.resetPositioning) in_.resetPositioning();
    if (d.TraceMode > 0 || d.DebugMode > 0) {
        in_.startup.ShowDebugLog();
        Delay(DelayContext{in_.clock, &in_.loop, {}}, 10);
    }

    const int r = ConnectVsm();
    // With VsmCrossover set, PDOs are switched off whatever the connect result.
    if (d.VsmCrossover) d.UsePDOs = 0;
    if (in_.loadCoilCalibration) in_.loadCoilCalibration();

    if (r != 0) {
        in_.boxes.ShowMessageBox(BoxLevel::Error,
                                 "Unable to initialize the VSM.\n\rCheck connectors and power "
                                 "cycle\n\rthe Modular Control System.\n\r[Additional information "
                                 "in VSM Log]",
                                 BoxButtons::Ok);
        auto modules = Modules();
        // Emergencies are polled once, before the board is freed, and only if modules were ever
        // created.
        if (modules) modules->can->Emergencies().PollEmergencies(1);
        // The bits first: the released board must never be used again.
        in_.run.SimulationFlags |=
            SimBit::CanBus | SimBit::VsmModule | SimBit::MotorModule | SimBit::OvenModule;
        if (modules) modules->can->Free();
    }

    ShowStatus(StatusLevel::Info, "Initializing coil thermometer");
    // Tried only on a real VSM module; after a failed connect the module is marked simulated, so
    // this is skipped.
    if (!Simulated(SimBit::VsmModule) && in_.startup.StartCoilThermometer() != 0) {
        ShowStatus(StatusLevel::Warning,
                   "Unable to initialize coil thermometer.  Using system thermometer.");
        in_.boxes.ShowMessageBox(BoxLevel::Warning,
                                 "Unable to initialize coil thermometer.\n\rUsing system "
                                 "thermometer.",
                                 BoxButtons::Ok);
    }

    const int forc = in_.startup.SetupForcFieldStream();
    // Code 901 only warns about timing, and any other nonzero code reports FORC as unavailable.
    // Neither stops the bring-up.
    if (forc == 901) {
        ShowStatus(StatusLevel::Warning,
                   "Cryx magnet uses H-Plate power supply, timing may be affected.");
    } else if (forc != 0) {
        const std::string text = "Unable to initialize FORC measurements (magnet power supply).";
        ShowStatus(StatusLevel::Warning, text);
        in_.boxes.ShowMessageBox(BoxLevel::Warning, text, BoxButtons::Ok);
    }

    // Any simulation bit, whether set by the failure above or before, marks the title. A non-empty
    // InUseForce means only some modules are emulated.
    if (in_.run.SimulationFlags != 0) {
        if (!d.InUseForce.empty()) {
            titlePrefix_ += "SemiSim, Live = " + d.InUseForce + " ";
            ShowStatus(StatusLevel::Warning,
                       "VSM Running in Semi-simulation mode, Live = " + d.InUseForce);
        } else {
            titlePrefix_ += "SIM";
            ShowStatus(StatusLevel::Warning, "VSM Running in Simulation mode");
        }
    }
    SetDatafileName("");
    in_.startup.ReadWizardRegistry();
    // A simulated motor gets the fixed sample location 5.0.
    if (Simulated(SimBit::MotorModule)) in_.run.SampleLocation = 5.0;
    if (in_.loadDataMap) in_.loadDataMap();

    if (r != 0) {
        ShowStatus(StatusLevel::Info, "VSM Not Ready");
        // 2 means not ready and 0 ready. It follows the connect result r only, not the warnings
        // after it.
        in_.run.SystemReadyState = 2;
    } else {
        ShowStatus(StatusLevel::Info, "VSM Ready");
        in_.run.SystemReadyState = 0;
    }
    initializing_ = false;
    broughtUp_ = true;
}

void ControlCenter::ReportModule(const std::string& deviceName, const std::string& hwVersion,
                                 const std::string& serial, const std::string& swVersion) {
    ShowStatus(StatusLevel::Info, "  Module name : " + deviceName);
    ShowStatus(StatusLevel::Info, "  HW Version  : " + hwVersion + "  Serial No. " + serial);
    ShowStatus(StatusLevel::Info, "  SW Version  : " + swVersion);
}

int ControlCenter::ConnectVsm() {
    // connectMutex_ keeps connecting and DisconnectVsm from overlapping.
    std::lock_guard connect(connectMutex_);
    // -1 marks a module not yet tried, since ConnectSteps can return before setting v or m.
    int v = -1, m = -1, o = -1;
    int c = 0;
    try {
        c = ConnectSteps(v, m, o);
    } catch (const std::exception& e) {
        ShowStatus(StatusLevel::Error, std::string("Exception: ") + e.what());
        // An exception from any step counts as failure 1 and is reported instead of escaping.
        c = 1;
    }
    // Set even when connecting failed.
    in_.run.ModulesConnected = true;
    // A module that failed is part of the result, whichever it was.
    if (c != 0) return c;
    // Priority goes bus or step result c, then the VSM's, then the motor's, and o never fails the
    // connect. For example, c 0, v 0, m 3 returns 3.
    if (v != -1 && v != 0) return v;
    if (m != -1 && m != 0) return m;
    return 0;
}

int ControlCenter::ConnectSteps(int& v, int& m, int& o) {
    TSystemData& d = in_.settings.SystemData;
    ShowStatus(StatusLevel::Info, "Resetting CAN controller board");
    std::shared_ptr<CanModules> modules = Modules();
    // Modules are created on the first connect and published under modulesMutex_; a later connect
    // reuses the existing set.
    if (!modules) {
        modules = in_.createModules();
        std::lock_guard lock(modulesMutex_);
        modules_ = modules;
    }
    CanModules& mod = *modules;
    mod.can->UpdateSettings();
    int c = mod.can->InitComm();
    // A bus failure returns at once, with v and m still -1.
    if (c != 0) {
        ShowStatus(StatusLevel::Error, "Unable to initialize CAN controller board");
        return c;
    }

    ShowStatus(StatusLevel::Info, "Initializing Motor module");
    m = mod.motor->Initialize(d.NodeMOTOR);
    if (m != 0)
        ShowStatus(StatusLevel::Error, "Unable to initialize Motor module");
    else
        ReportModule(mod.motor->DeviceName, mod.motor->HardwareVersion, in_.cal.Motor.SerialNumber,
                     mod.motor->SoftwareVersion);

    const std::string name = "VSM";
    ShowStatus(StatusLevel::Info, "Initializing " + name + " module");
    v = mod.vsm->Initialize(d.NodeVSM);
    // Result 1 counts as connected but unable to measure. It is reported unless the VSM is
    // simulated, then becomes 0, so it never fails the bring-up.
    if (v != 0 && v != 1) {
        ShowStatus(StatusLevel::Error, "Unable to initialize " + name + " module");
    } else {
        ReportModule(mod.vsm->DeviceName, mod.vsm->HardwareVersion, in_.cal.Vsm.SerialNumber,
                     mod.vsm->SoftwareVersion);
        ShowStatus(StatusLevel::Info, "  VSM Preamp  : " + d.InUsePreamp);
        if (v == 1 && !Simulated(SimBit::VsmModule))
            ShowStatus(StatusLevel::Error,
                       name + " unable to measure, check cables, reset Modular Control System.");
        v = 0;
    }

    // Mismatched crossover flags fail both modules. The sync cable is probed only when both flags
    // are off and sending 1 succeeds.
    if (d.VsmCrossover != d.MotorCrossover) {
        ShowStatus(StatusLevel::Error,
                   name + " unable to measure. VSM and Motor firware versions incompatible.");
        v = 1;
        m = 1;
    } else if (!d.VsmCrossover && !d.MotorCrossover &&
               mod.vsm->SendSDO(kParamSyncCable, std::int32_t{1}) == 0) {
        // Waits through the host loop only when running on its thread; otherwise Delay gets no
        // loop.
        Delay(DelayContext{in_.clock, in_.loop.IsHostThread() ? &in_.loop : nullptr, {}}, 10);
        std::int32_t lines = 0;
        // After 1 is sent to the parameter, a read-back above 1 means the cable is present, which
        // fails both modules.
        if (mod.vsm->ReadSDO(kParamSyncCable, lines) == 0 && lines > 1) {
            ShowStatus(StatusLevel::Error,
                       "Unable to measure, VSM/Motor synchronization cable detected. Remove cable "
                       "and restart software.");
            v = 1;
            m = 1;
        }
        // The parameter goes back to 0 whatever the probe found; a failure to reset it is kept in
        // c.
        Keep(c, mod.vsm->SendSDO(kParamSyncCable, std::int32_t{0}));
    }

    // The settings' choice, also after a release cleared the oven's type.
    in_.settings.OvenType = configuredOvenType_;
    if (in_.settings.OvenType > 0) {
        ShowStatus(StatusLevel::Info, "Searching for Oven module...");
        // A missing oven only warns; o stays nonzero and never fails the connect by itself.
        o = in_.oven.CheckForModule();
        if (o != 0) {
            ShowStatus(StatusLevel::Warning, "Oven Module not found.");
        } else {
            // A calibration load failure becomes the step result only if nothing failed before it.
            Keep(c, in_.oven.LoadOvenCalibration());
            ShowStatus(StatusLevel::Info, "  Module name : " + in_.oven.DeviceName());
            ShowStatus(StatusLevel::Info, "  HW Version  : " + in_.oven.HardwareVersion());
            ShowStatus(StatusLevel::Info, "  SW Version  : " + in_.oven.SoftwareVersion());
            o = in_.oven.SetTessalyTempLimits(1);
            // A positive result from setting the limits only warns.
            if (o > 0)
                ShowStatus(StatusLevel::Warning,
                           "Warning, could not set Tessaly temperature limits.");
        }
    }

    // Modules go operational when the bus is fine and at least one of VSM, motor or oven came up.
    if (c == 0 && (v == 0 || m == 0 || o == 0)) {
        c = mod.can->SetOperational();
        if (c != 0)
            mod.can->ErrorStatus(StatusLevel::Error,
                                 "Unable to initialize modules (SetOperational)");
    }

    // Homing runs only for a motor that initialized, and without a homeMotor handler it counts as
    // success. Only result 1 gets the blockage message, but any nonzero result is kept.
    if (m == 0) {
        ShowStatus(StatusLevel::Info, "Checking motor limits and homing motor");
        const int homed = in_.homeMotor ? in_.homeMotor(1) : 0;
        if (homed == 1)
            ShowStatus(StatusLevel::Error,
                       "Unable to home motor; check connections, check for blockage.");
        Keep(c, homed);
    }
    return c;
}

// Takes modules_ out under modulesMutex_ so other threads no longer find them. It then finalizes
// the motor and VSM, shuts down and finalizes the oven, clears the oven's limits and type, and
// frees the CAN bus.
void ControlCenter::DisconnectVsm(bool isReset) {
    std::lock_guard connect(connectMutex_);
    in_.run.ModulesConnected = false;
    std::shared_ptr<CanModules> modules;
    {
        std::lock_guard lock(modulesMutex_);
        // modules_ is left empty, so the next ConnectSteps creates a new set.
        modules = std::move(modules_);
    }
    if (modules) {
        modules->motor->Finalize(isReset);
        modules->vsm->Finalize(isReset);
    }
    if (in_.oven.Active()) in_.oven.ShutDown();
    in_.oven.Finalize(isReset);
    // OvenType is zeroed here, and ConnectSteps restores it from configuredOvenType_.
    if (in_.settings.OvenType > 0) {
        in_.oven.SetTessalyTempLimits(0);
        in_.settings.OvenType = 0;
    }
    in_.oven.ClearOvenMode();
    // Without modules there is no bus to free; the oven steps above have still run.
    if (!modules) return;
    try {
        modules->can->Free();
    } catch (const std::exception& e) {
        // A failed release of the bus is only logged, not rethrown.
        ShowStatus(StatusLevel::LogOnly, std::string("Releasing the CAN bus: ") + e.what());
    }
    // The last holder (a module user on another thread) frees them.
}

}  // namespace vsm
