/*
 * Wraps the host's automation object behind a recursive mutex. Every call goes through TryInvoke,
 * which folds a raise or a failed HResult into an error text. InvokeOrThrow then raises
 * HostCallError, while InvokeFlagged switches a capability flag off after its first failure and
 * answers -1 from then on. Arguments travel as a Variant vector that the host may write back, so
 * getters read their outputs from args after the call. Registration calls pass the atomic option
 * handle first, and most other wrappers answer a fixed default when no object is attached.
 */
#include "hostlink/HostObject.h"

#include <cmath>
#include <limits>

#include "platform/MessageBoxes.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace {

// A number the host gives where an integer belongs; NaN, an infinity or a
// value beyond 32 bits is a failed call, not a conversion.
std::int32_t AsInt(const Variant& v, const char* method) {
    // An integer passes unchanged; a double is truncated toward zero, so 2.9 becomes 2 and -2.9
    // becomes -2; any other Variant type yields 0.
    if (auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) {
        const double t = std::trunc(*d);
        if (!std::isfinite(t) || t < std::numeric_limits<std::int32_t>::min() ||
            t > std::numeric_limits<std::int32_t>::max())
            throw HostCallError(std::string("host ") + method + ": answered " + FormatGeneral(*d) +
                                ", not a 32-bit integer");
        return static_cast<std::int32_t>(t);
    }
    return 0;
}

double AsDouble(const Variant& v) {
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* i = std::get_if<std::int32_t>(&v)) return *i;
    return 0;
}

}  // namespace

// Any platform kind other than Benchex and Glacient maps to the CRYX ProgID.
const char* HostProgId(Platform platformKind) {
    switch (platformKind) {
        case Platform::Benchex:
            return "VX.TESSALY.BENCHEX.1";
        case Platform::Glacient:
            return "VX.TESSALY.GLACIENT.1";
        default:
            return "VX.TESSALY.CRYX.1";
    }
}

HostObject::HostObject(RunState& run, IMessageBoxes& boxes) : run_(run), boxes_(boxes) {}

void HostObject::Attach(std::shared_ptr<IAutomation> object) {
    std::lock_guard g(mutex_);
    object_ = std::move(object);
    // Only the chamber-temperature flag is recomputed on Attach; the other flags keep whatever
    // state an earlier failure left them in.
    chamberTempOk_ = object_ && IsAutomationHost(run_.platformKind);
}

void HostObject::Release() {
    std::lock_guard g(mutex_);
    object_.reset();
}

bool HostObject::Available() const {
    std::lock_guard g(mutex_);
    return object_ != nullptr;
}

bool HostObject::TryInvoke(const char* method, std::vector<Variant>& args, Variant& result,
                           std::string& error) {
    // Holding the lock across Invoke keeps calls from the host thread and from workers from
    // overlapping. The mutex is recursive because InvokeFlagged, GetChamberTemp and others already
    // hold it when they get here.
    std::lock_guard g(mutex_);
    if (!object_) {
        error = "no host object";
        return false;
    }
    HResult hr;
    try {
        hr = object_->Invoke(method, args, result, error);
    } catch (const std::exception& e) {
        // A C++ exception from Invoke becomes a failed HResult, so callers see a single failure
        // path.
        hr = E_Exception;
        error = e.what();
    }
    // Guarantees a non-empty reason, since a failed HResult may come with no text.
    if (hr.Failed() && error.empty()) error = "failed";
    return hr.Succeeded();
}

std::int32_t HostObject::InvokeOrThrow(const char* method, std::vector<Variant>& args) {
    Variant result;
    std::string error;
    if (!TryInvoke(method, args, result, error))
        throw HostCallError(std::string("host ") + method + ": " + error);
    return AsInt(result, method);
}

std::int32_t HostObject::InvokeFlagged(bool& flag, const char* method, std::vector<Variant>& args) {
    std::lock_guard g(mutex_);
    // A false flag short-circuits the call with -1. Only Attach sets a flag again, and only the
    // chamber one.
    if (!object_ || !flag) return -1;
    Variant result;
    std::string error;
    // Only a raise or a failed HResult clears the flag. A host answer of -1 leaves it on, so
    // callers tell the two apart by reading the flag.
    if (!TryInvoke(method, args, result, error)) {
        flag = false;
        return -1;
    }
    return AsInt(result, method);
}

std::int32_t HostObject::AddMenuItem(const std::string& text) {
    // The third argument is an output: the host writes the new item's id into args[2], which is
    // returned instead of the call's own result.
    std::vector<Variant> args{hOption_.load(), text, std::int32_t{0}};
    InvokeOrThrow("AddMenuItem", args);
    return AsInt(args[2], "AddMenuItem");
}

void HostObject::DeleteMenuItem(const std::string& text, std::int32_t id) {
    std::vector<Variant> args{hOption_.load(), text, id};
    InvokeOrThrow("DeleteMenuItem", args);
}

void HostObject::EnableMenuItem(std::int32_t id, bool enable) {
    std::vector<Variant> args{hOption_.load(), id, std::int32_t{enable ? 1 : 0}};
    InvokeOrThrow("EnableMenuItem", args);
}

std::int32_t HostObject::RegisterMeasurement(const std::string& keyword, const std::string& group,
                                             std::int32_t code) {
    std::vector<Variant> args{hOption_.load(), keyword, group, code};
    return InvokeOrThrow("RegisterMeasurement", args);
}

void HostObject::UnRegisterMeasurement(std::int32_t handle) {
    std::vector<Variant> args{hOption_.load(), handle};
    InvokeOrThrow("UnRegisterMeasurement", args);
}

void HostObject::SetSeqCmdItem(std::int32_t measurementHandle, std::int32_t commandHandle) {
    std::vector<Variant> args{hOption_.load(), measurementHandle, commandHandle};
    InvokeOrThrow("SetSeqCmdItem", args);
}

void HostObject::ClrSeqCmdItem(std::int32_t measurementHandle, std::int32_t commandHandle) {
    std::vector<Variant> args{hOption_.load(), measurementHandle, commandHandle};
    InvokeOrThrow("ClrSeqCmdItem", args);
}

void HostObject::LogError(std::int32_t code, const std::string& text) {
    // Without a host the text goes to an error message box, so it still reaches the user.
    if (!Available()) {
        boxes_.ShowMessageBox(BoxLevel::Error, text, BoxButtons::Ok);
        return;
    }
    std::vector<Variant> args{hOption_.load(), code, std::string("VSM"), text, std::int32_t{0}};
    InvokeOrThrow("LogError", args);
}

std::int32_t HostObject::DisplayGraph(const std::string& file) {
    if (!Available()) return -1;
    std::vector<Variant> args{std::int32_t{0}, file};
    return InvokeOrThrow("DisplayGraph", args);
}

std::int32_t HostObject::SetHoldoffState(int hold) {
    if (!Available()) return -1;
    std::vector<Variant> args{std::int32_t{hold}};
    return InvokeOrThrow("SetHoldoffState", args);
}

std::int32_t HostObject::GetMacroState() {
    if (!Available()) return -1;
    std::vector<Variant> args;
    const std::int32_t state = InvokeOrThrow("GetMacroState", args);
    // MacroRunning is written only after a successful call; a raise leaves the previous value.
    run_.MacroRunning = state;
    return state;
}

std::int32_t HostObject::GetValueStatus(const char* method, double& value, std::int32_t& status) {
    // status is converted before value, so an answer that is not a 32-bit integer raises before
    // value is touched.
    std::vector<Variant> args{value, status};
    const std::int32_t r = InvokeOrThrow(method, args);
    status = AsInt(args[1], method);
    value = AsDouble(args[0]);
    return r;
}

std::int32_t HostObject::GetField(double& value, std::int32_t& status) {
    if (!Available()) return -1;
    return GetValueStatus("GetField", value, status);
}

std::int32_t HostObject::GetTemperature(double& value, std::int32_t& status) {
    // Without a host this answers 1 rather than -1, and value and status are left as they were.
    if (!Available()) return 1;
    return GetValueStatus("GetTemperature", value, status);
}

std::int32_t HostObject::GetPressure(double& value, std::int32_t& status) {
    if (!Available()) {
        // Nothing was read: a caller that trusts result 0 sees no pressure.
        value = NO_VALUE;
        status = 0;
        return 0;
    }
    return GetValueStatus("GetPressure", value, status);
}

std::int32_t HostObject::GetChamberTemp(double& value, std::int32_t& status) {
    std::lock_guard g(mutex_);
    // Without the object or the capability, the reading is reported as 300 with status 0 and
    // result -1.
    if (!object_ || !chamberTempOk_) {
        value = 300;
        status = 0;
        return -1;
    }
    std::vector<Variant> args{value, status};
    const std::int32_t r = InvokeFlagged(chamberTempOk_, "GetChamberTemp", args);
    // A failing call switches the flag off and gets the same 300 default. A genuine -1 from the
    // host with the flag still on falls through and reads the outputs.
    if (r == -1 && !chamberTempOk_) {
        value = 300;
        status = 0;
        return -1;
    }
    status = AsInt(args[1], "GetChamberTemp");
    value = AsDouble(args[0]);
    return r;
}

std::int32_t HostObject::BaseSysGetTemperature(double& value, std::int32_t& status) {
    if (!Available()) return -1;
    return GetValueStatus("BaseSys_GetTemperature", value, status);
}

std::int32_t HostObject::GetChamber(std::int32_t& status) {
    if (!Available()) return -1;
    std::vector<Variant> args{status};
    const std::int32_t r = InvokeOrThrow("GetChamber", args);
    status = AsInt(args[0], "GetChamber");
    return r;
}

std::int32_t HostObject::SetField(double field, double rate, std::int32_t approach,
                                  std::int32_t mode) {
    if (!Available()) return -1;
    std::vector<Variant> args{field, rate, approach, mode};
    return InvokeOrThrow("SetField", args);
}

std::int32_t HostObject::SetTemperature(double temperature, double rate, std::int32_t approach) {
    if (!Available()) return -1;
    std::vector<Variant> args{temperature, rate, approach};
    return InvokeOrThrow("SetTemperature", args);
}

std::int32_t HostObject::SetChamber(std::int32_t code) {
    if (!Available()) return -1;
    std::vector<Variant> args{code};
    return InvokeOrThrow("SetChamber", args);
}

std::int32_t HostObject::GetMagnetLimits(std::array<double, 3>& values) {
    if (!Available()) return -1;
    // The current values are sent as in/out arguments and every slot is replaced from args
    // afterwards, with 0 for a non-numeric answer.
    std::vector<Variant> args(values.begin(), values.end());
    const std::int32_t r = InvokeOrThrow("GetMagnetLimits", args);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = AsDouble(args[i]);
    return r;
}

std::int32_t HostObject::GetTempLimits(std::array<double, 4>& values) {
    if (!Available()) return -1;
    std::vector<Variant> args(values.begin(), values.end());
    const std::int32_t r = InvokeOrThrow("GetTempLimits", args);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = AsDouble(args[i]);
    return r;
}

std::int32_t HostObject::GetDiagTemp(double& value) {
    std::lock_guard g(mutex_);
    if (!object_) {
        // Without a host this answers 1 with NO_VALUE. A switched-off capability answers -1 and
        // leaves value unchanged. The reading comes back in args[1].
        value = NO_VALUE;
        return 1;
    }
    std::vector<Variant> args{std::int32_t{0}, value};
    const std::int32_t r = InvokeFlagged(diagTempOk_, "GetDiagTemp", args);
    if (r == -1 && !diagTempOk_) return -1;
    value = AsDouble(args[1]);
    return r;
}

std::int32_t HostObject::GetTemperatureSetpoints(double& setpoint, double& rate,
                                                 std::int32_t& approach) {
    if (!Available()) return -1;
    std::vector<Variant> args{setpoint, rate, approach};
    const std::int32_t r = InvokeOrThrow("GetTemperatureSetpoints", args);
    // approach is converted first, so a bad integer answer raises before setpoint or rate change.
    approach = AsInt(args[2], "GetTemperatureSetpoints");
    setpoint = AsDouble(args[0]);
    rate = AsDouble(args[1]);
    return r;
}

std::int32_t HostObject::RegisterRedirect(std::int32_t a, std::int32_t b) {
    // The three redirect calls share redirectsOk_, so a failure of any one switches all three off.
    std::vector<Variant> args{hOption_.load(), std::int32_t{0}, a, b};
    return InvokeFlagged(redirectsOk_, "RegisterRedirect", args);
}

std::int32_t HostObject::RegisterRedirectEx(std::int32_t a, std::int32_t b, std::int32_t c) {
    std::vector<Variant> args{hOption_.load(), std::int32_t{0}, a, b, c};
    return InvokeFlagged(redirectsOk_, "RegisterRedirectEx", args);
}

std::int32_t HostObject::UnregisterRedirect() {
    std::vector<Variant> args{hOption_.load(), std::int32_t{0}};
    return InvokeFlagged(redirectsOk_, "UnregisterRedirect", args);
}

std::int32_t HostObject::RegisterTempSetpointRedir(bool on) {
    std::lock_guard g(mutex_);
    // When the redirect call fails it clears setpointRedirOk_ and falls through, so this and every
    // later call go to SetOptionTempSource with the option handle as the source.
    if (object_ && setpointRedirOk_) {
        std::vector<Variant> args{std::int32_t{on ? 1 : 0}};
        const std::int32_t r = InvokeFlagged(setpointRedirOk_, "RegisterTempSetpointRedir", args);
        if (setpointRedirOk_) return r;
    }
    // Hosts without the redirect take the option as temperature source instead.
    return SetOptionTempSource(on, hOption_.load());
}

std::int32_t HostObject::SetOptionTempLimits(std::int32_t which,
                                             const std::array<double, 4>& values) {
    if (!Available()) return -1;
    std::vector<Variant> args{which, values[0], values[1], values[2], values[3]};
    return InvokeOrThrow("SetOptionTempLimits", args);
}

std::int32_t HostObject::SetOptionTempSource(bool on, std::int32_t which) {
    if (!Available()) return -1;
    std::vector<Variant> args{std::int32_t{on ? 1 : 0}, which};
    return InvokeOrThrow("SetOptionTempSource", args);
}

std::int32_t HostObject::SetTempCtrlNamedItem(const std::string& item, const Variant& value) {
    std::vector<Variant> args{item, value};
    // Guarded by its own flag, so once the host has failed this call it answers -1.
    return InvokeFlagged(namedItemOk_, "SetTempCtrlNamedItem", args);
}

}  // namespace vsm
