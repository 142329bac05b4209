#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "controller/CommLibrary.h"
#include "controller/CommandTranslator.h"
#include "controller/ControllerSeams.h"
#include "controller/ControllerSimulator.h"
#include "controller/IControllerChannel.h"

namespace vsm {

class Clock;
class HostObject;
class StatusSink;
struct RunState;
struct TSystemData;

// What the controller channel needs besides the option context, the host
// object and the status sink. Null members get their defaults.
struct ControllerLinkInputs {
    // Required: the shared clock (time stamps, the simulator's wall time).
    const Clock* clock = nullptr;
    // The host's library loader (HostServices::loadLibrary).
    TCryxCommLibrary::Loader loadLibrary;
    // TraceMode and the data-map switches; null: no trace, no map data.
    const TSystemData* systemData = nullptr;
    // Default: a ControllerTraceBuffer of the channel's own.
    std::shared_ptr<IControllerTrace> trace;
    // Default: seconds on the shared clock.
    std::shared_ptr<IControllerTimeStamp> timeStamp;
    // Default: replies stay as they came.
    std::shared_ptr<IMapDataMerge> mapMerge;
    // Platform 2's base module, the coil thermometer item: none by default.
    std::shared_ptr<IBaseModuleObjects> baseModule;
    std::shared_ptr<ICoilThermometerItem> coilThermometer;
    // Default: a simulator on the shared clock (shared with the module
    // simulations that write its data table).
    std::shared_ptr<TControllerSimulator> simulator;
    // True while the oven is the installed sample holder. Default: never.
    std::function<bool()> ovenInstalled;
};

// The controller command channel: routes every command by platform and
// simulation, traces the exchanges, and reads the controller's data items.
// Platform 1 loads the communication library when it is made (unless the
// controller is simulated) and releases it when destroyed. Any thread: the
// simulator, the translator and the library exchange run one at a time.
class TControllerLink final : public IControllerChannel {
  public:
    TControllerLink(RunState& run, HostObject& host, StatusSink& status,
                    ControllerLinkInputs inputs);
    ~TControllerLink() override;

    // 0 success, 1 failure. On platforms 2 and 3 `reply` is left as passed by
    // commands that produce none; a set command with too few values raises
    // ControllerCommandError.
    int SendCommand(const std::string& command, std::string& reply) override;
    int ReadSystemStatus(int& temperature, int& field, int& chamber, int& fourth) override;
    bool SequenceRunning(bool byDefault) override;
    int ReadSystemData(std::int32_t mask, bool withTime, TFields& fields, int count) override;
    double ControllerTime() override;
    std::string ControllerTimeText() override;
    double ReadPressure() override;
    std::int32_t RegisterForRedirects(std::int32_t hWnd, std::uint32_t message) override;
    void UnregisterFromRedirects(std::int32_t registration) override;

    bool LibraryLoaded() const;
    TControllerSimulator& Simulator() { return *inputs_.simulator; }
    IControllerTrace& Trace() { return *inputs_.trace; }

  private:
    int SendLocked(const std::string& command, std::string& reply);
    int SendToLibrary(const std::string& command, std::string& reply);
    bool Tracing() const;
    int ReadCryxData(std::int32_t mask, bool withTime, TFields& fields, int count);
    int ReadHostData(std::int32_t mask, TFields& fields);
    int ReadOvenTemperature(TFields& fields);
    bool IsAutomationPlatform() const;

    RunState& run_;
    HostObject& host_;
    StatusSink& status_;
    ControllerLinkInputs inputs_;
    std::mutex mutex_;
    TCryxCommLibrary library_;
    std::unique_ptr<TCommandTranslator> translator_;
    bool missingLibraryReported_ = false;
};

// Makes the option's controller channel; plugs into OptionParts::makeController.
class ControllerLinkFactory {
  public:
    explicit ControllerLinkFactory(ControllerLinkInputs inputs) : inputs_(std::move(inputs)) {}
    std::unique_ptr<IControllerChannel> operator()(RunState& run, HostObject& host,
                                                   StatusSink& status) const;

  private:
    ControllerLinkInputs inputs_;
};

}  // namespace vsm
