#pragma once

#include <stdexcept>
#include <string>

#include "controller/ControllerSeams.h"
#include "core/Platform.h"

namespace vsm {

class HostObject;
class StatusSink;
struct RunState;

// A set command with fewer values than its rule reads: raised to the sender of
// the command, never turned into a failure result.
class ControllerCommandError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// Platforms 2 and 3: carries the controller commands the option sends out with
// the host's automation methods and builds the replies its readers expect.
// Not locked: the channel serializes every call.
class TCommandTranslator {
  public:
    // `baseModule` and `coilThermometer` may be null (no base module, no coil
    // thermometer item).
    TCommandTranslator(RunState& run, HostObject& host, StatusSink& status,
                       IControllerTimeStamp& timeStamp, IBaseModuleObjects* baseModule,
                       ICoilThermometerItem* coilThermometer);

    // Always 0. `reply` is written only by the rules that produce one. Raises
    // ControllerCommandError for a set command with too few values.
    int TranslateCommand(const std::string& command, std::string& reply);
    // 0; -1 for an empty command (no reply).
    int TranslateDataRequest(const std::string& command, std::string& reply);

  private:
    // Runs one host call; a call that raised is logged and leaves its outputs.
    template <class F>
    void Host(const char* what, F&& call);
    void UserTemp(const std::vector<std::string>& items);
    std::uint32_t CoilItemBits() const;

    RunState& run_;
    HostObject& host_;
    StatusSink& status_;
    IControllerTimeStamp& timeStamp_;
    IBaseModuleObjects* baseModule_;
    ICoilThermometerItem* coilThermometer_;
};

// The per-platform magnet codes a two-number "FIELD" (field and rate only)
// is completed with: the platform's field approach and persistent mode.
int FieldApproachCode(Platform platformKind);
int PersistentModeCode(Platform platformKind);

}  // namespace vsm
