#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "core/RunState.h"
#include "option/api/Automation.h"

namespace vsm {

class IMessageBoxes;

// A host call that raised (failed) where the caller has no default to fall
// back on; the entry point turns it into a failure result.
class HostCallError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// ProgID of the host's automation object by platform kind.
const char* HostProgId(Platform platformKind);

// The option's side of the host's automation object: typed wrappers with the
// defaults they give when there is no host object, and the capability flags
// that switch a method off for good after it raised once. A number the host
// answers where an integer belongs that is NaN, infinite or beyond 32 bits
// raises HostCallError, whichever wrapper made the call.
// Called on the host thread and on workers; calls into the host are serialized.
class HostObject {
  public:
    // Writes MacroRunning of `run` from GetMacroState.
    HostObject(RunState& run, IMessageBoxes& boxes);

    // The option handle the registration calls pass; set by Install.
    void SetOptionHandle(std::int32_t hOption) { hOption_ = hOption; }
    // The chamber-temperature query is enabled on automation hosts when the
    // object exists.
    void Attach(std::shared_ptr<IAutomation> object);
    void Release();
    bool Available() const;

    // Registration calls: made without the availability test; a failure (or
    // no host object) raises HostCallError.
    std::int32_t AddMenuItem(const std::string& text);
    void DeleteMenuItem(const std::string& text, std::int32_t id);
    void EnableMenuItem(std::int32_t id, bool enable);
    std::int32_t RegisterMeasurement(const std::string& keyword, const std::string& group,
                                     std::int32_t code);
    void UnRegisterMeasurement(std::int32_t handle);
    void SetSeqCmdItem(std::int32_t measurementHandle, std::int32_t commandHandle);
    void ClrSeqCmdItem(std::int32_t measurementHandle, std::int32_t commandHandle);

    // Wrappers with defaults when there is no host object.
    void LogError(std::int32_t code, const std::string& text);
    std::int32_t DisplayGraph(const std::string& file);
    std::int32_t SetHoldoffState(int hold);
    // Stores the answer in MacroRunning; leaves it 0 without a host.
    std::int32_t GetMacroState();
    std::int32_t GetField(double& value, std::int32_t& status);
    std::int32_t GetTemperature(double& value, std::int32_t& status);
    // Without a host object: result 0 with NO_VALUE (nothing read).
    std::int32_t GetPressure(double& value, std::int32_t& status);
    std::int32_t GetChamberTemp(double& value, std::int32_t& status);
    std::int32_t BaseSysGetTemperature(double& value, std::int32_t& status);
    std::int32_t GetChamber(std::int32_t& status);
    std::int32_t SetField(double field, double rate, std::int32_t approach, std::int32_t mode);
    std::int32_t SetTemperature(double temperature, double rate, std::int32_t approach);
    std::int32_t SetChamber(std::int32_t code);
    std::int32_t GetMagnetLimits(std::array<double, 3>& values);
    std::int32_t GetTempLimits(std::array<double, 4>& values);
    std::int32_t GetDiagTemp(double& value);
    std::int32_t GetTemperatureSetpoints(double& setpoint, double& rate, std::int32_t& approach);
    std::int32_t RegisterRedirect(std::int32_t a, std::int32_t b);
    std::int32_t RegisterRedirectEx(std::int32_t a, std::int32_t b, std::int32_t c);
    std::int32_t UnregisterRedirect();
    std::int32_t RegisterTempSetpointRedir(bool on);
    std::int32_t SetOptionTempLimits(std::int32_t which, const std::array<double, 4>& values);
    std::int32_t SetOptionTempSource(bool on, std::int32_t which);
    std::int32_t SetTempCtrlNamedItem(const std::string& item, const Variant& value);

    // Capability flags, for display and tests.
    bool ChamberTempAvailable() const { return chamberTempOk_; }
    bool RedirectsAvailable() const { return redirectsOk_; }
    bool DiagTempAvailable() const { return diagTempOk_; }
    bool NamedItemAvailable() const { return namedItemOk_; }
    bool TempSetpointRedirAvailable() const { return setpointRedirOk_; }

  private:
    // Calls `method`; false (with the reason) when it raised or is missing.
    bool TryInvoke(const char* method, std::vector<Variant>& args, Variant& result,
                   std::string& error);
    // Calls `method` and returns its integer result; raises HostCallError.
    std::int32_t InvokeOrThrow(const char* method, std::vector<Variant>& args);
    // Calls `method` guarded by `flag`: -1 when off; a raise switches it off.
    std::int32_t InvokeFlagged(bool& flag, const char* method, std::vector<Variant>& args);
    std::int32_t GetValueStatus(const char* method, double& value, std::int32_t& status);

    RunState& run_;
    IMessageBoxes& boxes_;
    std::atomic<std::int32_t> hOption_{0};
    mutable std::recursive_mutex mutex_;
    std::shared_ptr<IAutomation> object_;
    bool chamberTempOk_ = false;
    bool redirectsOk_ = true;
    bool diagTempOk_ = true;
    bool namedItemOk_ = true;
    bool setpointRedirOk_ = true;
};

}  // namespace vsm
