#pragma once

#include <memory>
#include <string>

#include "host/HostRuntime.h"
#include "host/LoadedPlugin.h"
#include "host/automation/HostAutomationObject.h"
#include "host/can/DefaultCanBus.h"
#include "host/cryostat/CryostatRig.h"
#include "host/cryostat/CryostatSampleEnvironment.h"

namespace vsm {

// One option, loaded from the plug-in and driven by this host: the host's
// automation object and cryostat (both faces, for the presented platform)
// behind it, and a record of the status lines it showed.
// Host thread only.
class OptionSession {
  public:
    // Throws std::runtime_error with the reason when the plug-in cannot be
    // loaded or the option not created.
    explicit OptionSession(HostRuntime& runtime);
    ~OptionSession();

    // Install with the host's option handle 1, no window and the runtime's
    // simulation request. Throws with the option's reason when it fails.
    void Install();
    // Runs the host loop until the option's bring-up has ended ("VSM Ready"
    // or "VSM Not Ready"), at most `limit` of the clock's time; false when it
    // did not end in time.
    bool WaitForBringUp(Duration limit);
    // False, with the reason in `error`, when the option declined or failed.
    bool Uninstall(std::string& error);

    bool Installed() const { return installed_; }
    IOption& Option() { return *option_; }
    HostAutomationObject& Host() { return *host_; }
    CryostatRig& Rig() { return cryostat_; }
    // The emulated instrument's modules; null unless the bus is the virtual one.
    host::DefaultCanBus* EmulatedBus() { return bus_.get(); }
    const StatusRecorder& Status() const { return recorder_; }
    // The measurement handle the host gave kind 1..7 (registration order).
    std::int32_t MeasurementHandle(int kind) const;

  private:
    HostRuntime& runtime_;
    LoadedPlugin plugin_;
    std::shared_ptr<HostAutomationObject> host_;
    CryostatRig cryostat_;
    // The field and temperature the emulated sample sees.
    CryostatSampleEnvironment environment_;
    // The emulated instrument's bus when the CAN choice is the virtual bus.
    std::unique_ptr<host::DefaultCanBus> bus_;
    HostServices services_;
    StatusRecorder recorder_;
    LoadedPlugin::OptionPtr option_;
    bool installed_ = false;
};

// "status <level>: <text>" lines, as the host commands print them.
std::string StatusLineText(int level, const std::string& text);

}  // namespace vsm
