#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controller/IControllerChannel.h"
#include "hostlink/HostObject.h"
#include "option/OptionContext.h"
#include "option/SequenceCommands.h"
#include "option/Subsystems.h"
#include "option/api/HostServices.h"
#include "option/api/IOption.h"
#include "platform/MessageBoxes.h"
#include "platform/MillisecondClock.h"

namespace vsm {

class TRunMeasure;
class TLocate;
class OptionHardware;
class OptionMeasurement;
class OptionWindows;
class SequenceRunner;
class ISequenceThreads;

// The settings reader's way to add a debug menu item: its identifier, or
// nullopt when Install adds it later in its place.
using AddMenuItemFn = std::function<std::optional<std::int32_t>(const std::string& menuText)>;

// The subsystems the option object drives; a missing one is replaced by its
// not-yet-built default. Tests inject recording ones.
struct OptionParts {
    std::unique_ptr<IOptionWindows> windows;
    std::unique_ptr<IOptionHardware> hardware;
    std::unique_ptr<IDataFiles> dataFiles;
    std::unique_ptr<IOvenSource> oven;
    std::unique_ptr<ISequenceCommands> commands;
    // Made once the host object exists; default: the controller link.
    std::function<std::unique_ptr<IControllerChannel>(OptionContext&, HostObject&, StatusSink&)>
        makeController;
    // Reads the settings into the context; adds the debug menu items it is
    // asked for through the function given.
    std::function<void(OptionContext&, const AddMenuItemFn&)> readSettings;
};

// The option object the host drives. Every entry point runs on the host
// thread, catches every error and returns it as a failure result.
class TOption final : public IOption {
  public:
    explicit TOption(const HostServices& services, OptionParts parts = {});
    ~TOption() override;

    HResult SubmitDatafile(const std::string& szDatafile, std::int32_t lMode,
                           std::int32_t& Value) override;
    HResult CommandMessage(std::int32_t lMsgId, std::int32_t lParam, std::int32_t wParam,
                           std::int32_t& Value) override;
    HResult Install(std::int32_t hOption, std::int32_t hWnd, std::int32_t bSimulate,
                    std::int32_t& Value) override;
    HResult Uninstall(std::int32_t& Value) override;
    HResult Configure(std::int32_t& Value) override;
    HResult RunSequenceMeasurement(std::int32_t hMeasure, const std::string& szParams,
                                   std::int32_t& Value) override;
    HResult AbortMeasurement(std::int32_t hMeasure, std::int32_t bQuery,
                             std::int32_t& Value) override;
    HResult QueryAbort(std::int32_t hMeasure, std::int32_t& Value) override;
    HResult DestroySeqCmd(std::int32_t hMeasure, std::int32_t hSeqCmd,
                          std::int32_t& Value) override;
    HResult ParseCommandString(std::int32_t hMeasure, std::int32_t hSeqCmd,
                               const std::string& szParams, std::int32_t& Value) override;
    HResult GetEditorString(std::int32_t hMeasure, std::int32_t hSeqCmd,
                            std::string& Value) override;
    HResult GetFileString(std::int32_t hMeasure, std::int32_t hSeqCmd, std::string& Value) override;
    HResult GetToolbarString(std::int32_t hMeasure, std::int32_t hSeqCmd,
                             std::string& Value) override;
    HResult EditSeqCommand(std::int32_t hMeasure, std::int32_t hSeqCmd,
                           std::int32_t& Value) override;
    HResult GetClassItem(std::int32_t hMeasure, std::int32_t lMode, std::int32_t hSeqCmd,
                         std::int32_t& Value) override;
    HResult InitParams(std::int32_t hMeasure, std::int32_t hSeqCmd, std::int32_t& Value) override;
    HResult GetTemperature(double& fTemp, std::int32_t& fStatus, std::int32_t& Value) override;
    HResult SetTemperature(double fTemp, double fRate, std::int32_t fApproach,
                           std::int32_t& Value) override;
    HResult GetResults(std::int32_t hMeasure,
                       std::optional<std::vector<std::string>>& results) override;

    std::string LastErrorText() const override { return lastError_; }

    // The shared state, for the subsystems attached to the option (and tests).
    OptionContext& Context() { return ctx_; }
    IOptionHardware& Hardware() { return *parts_.hardware; }
    // The measuring side; null without a host loop.
    OptionMeasurement* Measurement() { return measurement_.get(); }
    // The identifier the host gave each menu item, in menu-table order; 0 when absent.
    const std::array<std::int32_t, 13>& MenuIds() const { return menuIds_; }
    // The measurement kind (1..7) a handle selects; 0 for none.
    int KindOf(std::int32_t hMeasure) const;

  private:
    template <class F>
    HResult Guarded(const char* method, F&& body);
    template <class F>
    HResult WhileInstalled(const char* method, F&& body);

    void InstallSteps(std::int32_t hOption, std::int32_t hWnd, std::int32_t bSimulate);
    void ResetForInstall(std::int32_t hOption, std::int32_t hWnd);
    void ChooseSimulation(std::int32_t bSimulate);
    void AnnounceStart();
    void StartWorkers();
    void MakeMeasuringSide(class OptionCommands* commands);
    void RegisterWithHost();
    void ProbeHostGetField();
    void EndIfUninstalled() const;
    bool UninstallSteps();
    // The host object, controller, windows, commands and lists; once.
    void ReleaseResources();
    bool ConfirmDeactivate();
    std::optional<std::int32_t> AddSettingsMenuItem(const std::string& text);
    void ReadSettings(const AddMenuItemFn& addMenuItem);
    bool PreSequenceCheck(std::int32_t lMode);
    bool SubmitDatafileSteps(std::int32_t lMode);
    bool SubmitOrRefuse(std::int32_t lMode, bool releaseHost);
    void ClearSequence();
    bool MeasurementRunning() const;
    bool Ask(const std::string& text, BoxButtons buttons, int yes);
    void Send(const std::string& command);
    void StopAndJoinWorkers();
    void ShowStatus(int level, const std::string& text);

    HostServices services_;
    Clock& clock_;
    StatusSink& status_;
    IMessageBoxes& boxes_;
    OptionContext ctx_;
    HostObject host_;
    OptionParts parts_;
    std::unique_ptr<IControllerChannel> controller_;
    std::optional<MillisecondClock> msClock_;
    std::array<std::int32_t, 13> menuIds_{};
    std::array<bool, 13> debugMenuPending_{};
    OptionHardware* hardware_ = nullptr;  // the made hardware side, when there is one
    OptionWindows* windows_ = nullptr;    // the made windows, when there are
    std::unique_ptr<OptionMeasurement> measurement_;
    std::unique_ptr<ISequenceThreads> threads_;
    std::unique_ptr<SequenceRunner> runner_;
    std::unique_ptr<TRunMeasure> runMeasure_;
    std::unique_ptr<TLocate> locate_;
    std::string lastError_;
    bool released_ = false;
};

}  // namespace vsm
