/*
 * Stands in for the host's automation object. Invoke takes the lock, dispatches by method name to
 * the menu, measurement, class-item, error-log, hold-off and macro-state handlers or else to the
 * attached cryostat, and logs each call that succeeds. The accessors return copies under the same
 * lock. Callbacks that may re-enter the host, namely the graph shower and the hold-off observer,
 * are only chosen under the lock and run after it is released.
 */
#include "host/automation/HostAutomationObject.h"

#include <algorithm>

#include "host/cryostat/CryostatAutomation.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace {

// Reads argument i as the type the method expects; false when it is not one.
bool Int(std::span<Variant> args, std::size_t i, std::int32_t& out) {
    // No conversion is made: a double where an int32 is expected, or an int where text is
    // expected, counts as a bad argument.
    if (i >= args.size()) return false;
    if (auto* v = std::get_if<std::int32_t>(&args[i])) {
        out = *v;
        return true;
    }
    return false;
}

bool Text(std::span<Variant> args, std::size_t i, std::string& out) {
    if (i >= args.size()) return false;
    if (auto* v = std::get_if<std::string>(&args[i])) {
        out = *v;
        return true;
    }
    return false;
}

}  // namespace

// For example, 3 gives "3" and x gives "\"x\""; any other alternative gives "empty".
std::string VariantText(const Variant& v) {
    if (auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) return FormatGeneral(*d);
    if (auto* s = std::get_if<std::string>(&v)) return "\"" + *s + "\"";
    return "empty";
}

HResult HostAutomationObject::Invoke(std::string_view method, std::span<Variant> args,
                                     Variant& result, std::string& error) {
    // Run after the lock is let go: they may wake or call back into the host.
    std::function<void()> afterwards;
    HResult hr;
    {
        std::lock_guard g(mutex_);
        // Built before dispatch because handlers may overwrite arguments, such as AddMenuItem's
        // out slot, so the log shows the values as passed in.
        std::string call = std::string(method) + "(";
        for (std::size_t i = 0; i < args.size(); ++i)
            call += (i ? ", " : "") + VariantText(args[i]);
        hr = method == "DisplayGraph" ? ShowGraph(args, result, error, afterwards)
                                      : Dispatch(method, args, result, error);
        if (hr.Succeeded()) calls_.push_back(call + ")");
        // Copied under the lock and called after it; this happens for every SetHoldoffState that
        // succeeds, even one that leaves the value unchanged.
        if (hr.Succeeded() && method == "SetHoldoffState") afterwards = holdoffObserver_;
    }
    if (afterwards) afterwards();
    return hr;
}

HResult HostAutomationObject::ShowGraph(std::span<Variant> args, Variant& result,
                                        std::string& error, std::function<void()>& show) {
    std::string file;
    if (!Text(args, 1, file)) {
        error = "bad arguments to DisplayGraph";
        return E_InvalidArg;
    }
    if (!graphShower_) {
        error = "the host has no graph window";
        return E_InvalidArg;
    }
    result = std::int32_t{0};
    // Captures copies of the shower and the file, so the call made after unlocking does not touch
    // members that SetGraphShower may replace meanwhile.
    show = [shower = graphShower_, file] { shower(file); };
    return S_Ok;
}

void HostAutomationObject::SetGraphShower(std::function<void(const std::string&)> shower) {
    std::lock_guard g(mutex_);
    graphShower_ = std::move(shower);
}

void HostAutomationObject::SetHoldoffObserver(std::function<void()> observer) {
    std::lock_guard g(mutex_);
    holdoffObserver_ = std::move(observer);
}

HResult HostAutomationObject::Dispatch(std::string_view method, std::span<Variant> args,
                                       Variant& result, std::string& error) {
    const auto bad = [&] {
        error = "bad arguments to " + std::string(method);
        return E_InvalidArg;
    };
    std::int32_t a = 0, b = 0, c = 0;
    std::string text;
    result = std::int32_t{0};

    if (method == "AddMenuItem") {
        // The new id goes back through argument 2, the out slot. Ids start at 1001 and rise by one
        // per item, so the first item gets 1001 and the second 1002; deleted ids are not reused.
        if (!Int(args, 0, a) || !Text(args, 1, text) || args.size() != 3) return bad();
        menus_.push_back({nextMenuId_, text, true});
        args[2] = nextMenuId_++;
    } else if (method == "DeleteMenuItem") {
        if (!Int(args, 0, a) || !Text(args, 1, text) || !Int(args, 2, b)) return bad();
        const auto it = std::find_if(menus_.begin(), menus_.end(),
                                     [&](const MenuEntry& m) { return m.id == b; });
        if (it == menus_.end()) {
            error = "no menu item " + std::to_string(b);
            return E_InvalidArg;
        }
        menus_.erase(it);
    } else if (method == "EnableMenuItem") {
        if (!Int(args, 0, a) || !Int(args, 1, b) || !Int(args, 2, c)) return bad();
        // An unknown id is ignored here, whereas DeleteMenuItem fails on one.
        for (MenuEntry& m : menus_)
            if (m.id == b) m.enabled = c != 0;
    } else if (method == "RegisterMeasurement") {
        std::string group;
        if (!Int(args, 0, a) || !Text(args, 1, text) || !Text(args, 2, group) || !Int(args, 3, b))
            return bad();
        // Handles start at 501 and are returned as the result; the last argument is kept as the
        // registration's code.
        registrations_.push_back({nextMeasurementHandle_, text, group, b});
        result = nextMeasurementHandle_++;
    } else if (method == "UnRegisterMeasurement") {
        if (!Int(args, 0, a) || !Int(args, 1, b)) return bad();
        std::erase_if(registrations_, [&](const Registration& r) { return r.handle == b; });
    } else if (method == "SetSeqCmdItem") {
        if (!Int(args, 0, a) || !Int(args, 1, b) || !Int(args, 2, c)) return bad();
        // Keyed by the measurement handle; a second call for the same handle replaces its command
        // handle.
        classItems_[b] = c;
    } else if (method == "ClrSeqCmdItem") {
        if (!Int(args, 0, a) || !Int(args, 1, b) || !Int(args, 2, c)) return bad();
        classItems_.erase(b);
    } else if (method == "LogError") {
        std::string source;
        if (!Int(args, 0, a) || !Int(args, 1, b) || !Text(args, 2, source) || !Text(args, 3, text))
            return bad();
        errors_.push_back({b, source, text});
    } else if (method == "SetHoldoffState") {
        if (!Int(args, 0, a)) return bad();
        holdoff_ = a;
    } else if (method == "GetMacroState") {
        result = macroState_;
    } else if (auto hr = cryostat_ ? InvokeCryostatMethod(*cryostat_, platformKind_, method, args,
                                                          result, error)
                                   : std::nullopt) {
        return *hr;
    } else {
        // Also reached when no cryostat is attached or when the cryostat does not know the method.
        // Host methods are tested first, so a host method name always shadows a cryostat one.
        error = "the host has no method " + std::string(method);
        return E_UnknownName;
    }
    return S_Ok;
}

std::vector<HostAutomationObject::MenuEntry> HostAutomationObject::Menus() const {
    std::lock_guard g(mutex_);
    return menus_;
}

std::vector<HostAutomationObject::Registration> HostAutomationObject::Registrations() const {
    std::lock_guard g(mutex_);
    return registrations_;
}

std::map<std::int32_t, std::int32_t> HostAutomationObject::ClassItems() const {
    std::lock_guard g(mutex_);
    return classItems_;
}

std::vector<HostAutomationObject::LoggedError> HostAutomationObject::ErrorLog() const {
    std::lock_guard g(mutex_);
    return errors_;
}

int HostAutomationObject::HoldoffState() const {
    std::lock_guard g(mutex_);
    return holdoff_;
}

std::vector<std::string> HostAutomationObject::Calls() const {
    std::lock_guard g(mutex_);
    return calls_;
}

void HostAutomationObject::AttachCryostat(std::shared_ptr<Cryostat> cryostat,
                                          Platform platformKind) {
    std::lock_guard g(mutex_);
    // Cryostat and platform are set together under the lock, so Dispatch never sees one without
    // the other.
    cryostat_ = std::move(cryostat);
    platformKind_ = platformKind;
}

void HostAutomationObject::SetMacroState(std::int32_t state) {
    std::lock_guard g(mutex_);
    macroState_ = state;
}

}  // namespace vsm
