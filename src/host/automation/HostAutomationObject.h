#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "option/api/Automation.h"

namespace vsm {

class Cryostat;

// The host's automation object as the option sees it: it keeps what it is
// told (menus, measurement kinds, class items, error log, hold-off) and
// answers the queries it knows. Methods it does not know fail as a host
// without them would (E_UnknownName). Callable from any thread.
class HostAutomationObject : public IAutomation {
  public:
    struct MenuEntry {
        std::int32_t id;
        std::string text;
        bool enabled;
    };
    struct Registration {
        std::int32_t handle;
        std::string keyword;
        std::string group;
        std::int32_t code;
    };
    struct LoggedError {
        std::int32_t code;
        std::string source;
        std::string text;
    };

    HResult Invoke(std::string_view method, std::span<Variant> args, Variant& result,
                   std::string& error) override;

    std::vector<MenuEntry> Menus() const;
    std::vector<Registration> Registrations() const;
    // Class-item command handle by measurement handle.
    std::map<std::int32_t, std::int32_t> ClassItems() const;
    std::vector<LoggedError> ErrorLog() const;
    // 1 while the option holds the host's sequence.
    int HoldoffState() const;
    // Runs after each change of the hold-off, on the changing thread, outside
    // the object's lock (a waiting host wakes its loop).
    void SetHoldoffObserver(std::function<void()> observer);
    // Shows a data file's graph ("DisplayGraph"); without a shower the call
    // fails with "the host has no graph window".
    void SetGraphShower(std::function<void(const std::string& file)> shower);
    // Every call the object answered, in order, with its arguments as passed:
    // "Method(arg, arg, ...)".
    std::vector<std::string> Calls() const;

    void SetMacroState(std::int32_t state);

    // With a cryostat attached the object also answers its methods (field,
    // temperature, chamber, pressure, limits) as the host of `platformKind`
    // offers them; without one, those methods are unknown.
    void AttachCryostat(std::shared_ptr<Cryostat> cryostat, Platform platformKind);

  private:
    HResult Dispatch(std::string_view method, std::span<Variant> args, Variant& result,
                     std::string& error);

    mutable std::mutex mutex_;
    std::vector<MenuEntry> menus_;
    std::vector<Registration> registrations_;
    std::map<std::int32_t, std::int32_t> classItems_;
    std::vector<LoggedError> errors_;
    std::vector<std::string> calls_;
    int holdoff_ = 0;
    HResult ShowGraph(std::span<Variant> args, Variant& result, std::string& error,
                      std::function<void()>& show);
    std::function<void()> holdoffObserver_;
    std::function<void(const std::string&)> graphShower_;
    std::int32_t macroState_ = 0;
    std::shared_ptr<Cryostat> cryostat_;
    Platform platformKind_ = Platform::Unknown;
    std::int32_t nextMenuId_ = 1001;
    std::int32_t nextMeasurementHandle_ = 501;
};

// Text of a variant for call logs: numbers in the general format, text quoted.
std::string VariantText(const Variant& v);

}  // namespace vsm
