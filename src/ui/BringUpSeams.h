#pragma once

#include <string>

namespace vsm {

// The parts of later subsystems that the bring-up and release call. Each
// default is the behaviour of a subsystem that is not built yet;
// docs/architecture.md lists which are still defaults.

// The oven module as the bring-up sees it. Until the oven exists it is never
// found, so a configured oven does not block the bring-up.
class IOvenBringUp {
  public:
    virtual ~IOvenBringUp() = default;
    // 0 when the module answered on its node.
    virtual int CheckForModule() { return 1; }
    // The oven's calibration, after the module answered; 0 when clean.
    virtual int LoadOvenCalibration() { return 0; }
    virtual std::string DeviceName() const { return {}; }
    virtual std::string HardwareVersion() const { return {}; }
    virtual std::string SoftwareVersion() const { return {}; }
    // The host's temperature limits for the oven (1) or back to the host's (0);
    // above 0 when they could not be set.
    virtual int SetTessalyTempLimits(int /*on*/) { return 0; }
    virtual bool Active() const { return false; }
    virtual void ShutDown() {}
    virtual void Finalize(bool /*isReset*/) {}
    // The install wizard's oven mode.
    virtual void ClearOvenMode() {}
};

// The rest of the start-up around the modules, and what the later poll ticks
// feed.
class IStartupParts {
  public:
    virtual ~IStartupParts() = default;
    // The coil thermometer's supervision; 0 when it runs.
    virtual int StartCoilThermometer() { return 0; }
    // The FORC capture of the magnet's field; 0, 901 (H-plate supply) or a failure.
    virtual int SetupForcFieldStream() { return 0; }
    // The install wizard reads its registry values.
    virtual void ReadWizardRegistry() {}
    // The debug log window, when tracing is on.
    virtual void ShowDebugLog() {}
    // The FORC capture's field poll, on every later tick.
    virtual void PollControllerField() {}
    // The measure window's amplitude, lowered by the vacuum check.
    virtual void UpdateAmplitude(double /*mm*/) {}
};

}  // namespace vsm
