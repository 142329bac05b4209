#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "option/MeasurementKinds.h"

namespace vsm {

// Seams between the option object and the subsystems it drives. Each default
// is the behaviour of a subsystem that is not built yet: it does nothing and
// reports success. docs/architecture.md lists which are still defaults.

// The option's windows and dialogs.
class IOptionWindows {
  public:
    virtual ~IOptionWindows() = default;
    // Creates every window and dialog Install creates, parented to hWnd.
    virtual void CreateWindows(std::int32_t /*hWnd*/) {}
    // Shows the window of a menu item, set to its normal state.
    virtual void Show(MenuAction /*action*/) {}
    virtual bool IsWizardActive() const { return false; }
    // The install wizard's preparation before it is shown for a menu item.
    virtual void SetupInstallSample() {}
    virtual void SetupManualLocate() {}
    virtual void RestoreControlCenter() {}
    // Install has made everything its windows show: a host's views open them.
    virtual void OpenViews() {}
    // Arms the control center's poll timer with tag 1 (initialize on the first tick).
    virtual void ArmPollTimer() {}
    // Disables the poll timer and the install wizard's timer (tags 0).
    virtual void DisableTimers() {}
    // Shows the edit dialog of `kind` modally for the command; 1 = OK.
    virtual int EditModal(int /*kind*/, std::int32_t /*handle*/) { return 2; }
    virtual void CloseAll() {}
};

// The hardware: bring-up runs from the control center's first poll tick; the
// option object only releases it.
class IOptionHardware {
  public:
    virtual ~IOptionHardware() = default;
    virtual void LoadCommunicationLibrary() {}
    virtual void UnloadCommunicationLibrary() {}
    virtual void ReportPendingEmergencies() {}
    virtual void StopCoilThermometer() {}
    virtual void LowerAndStopMotor() {}
    virtual void ShutDownOvenIfActive() {}
    virtual void DisconnectVsm() {}
};

// The measurement data file.
class IDataFiles {
  public:
    virtual ~IDataFiles() = default;
    virtual void ClearCurrentName() {}
    virtual bool FileChosen() const { return true; }
    virtual bool ChosenFileExists() const { return true; }
    virtual void UseDefaultFile() {}
    // The fields of the last record written since the previous call; cleared.
    virtual std::optional<std::vector<std::string>> TakeLastRecord() { return std::nullopt; }
};

// The oven as the host's temperature source.
class IOvenSource {
  public:
    virtual ~IOvenSource() = default;
    virtual void GetTemperature(double& temp, std::int32_t& status) {
        temp = 0;
        status = 0;
    }
    virtual void SetTemperature(double /*temp*/, double /*rate*/, std::int32_t /*approach*/) {}
};

}  // namespace vsm
