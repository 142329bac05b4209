#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/Platform.h"
#include "platform/MessageLoop.h"
#include "ui/BringUpSeams.h"
#include "ui/CryxStatus.h"

namespace vsm {

struct CanModules;
class IControllerChannel;
class IMessageBoxes;
class StatusSink;
struct RunState;
struct SystemSettings;
struct TCalibrationRecords;

// Everything the control center's logic uses; the references outlive it.
struct ControlCenterInputs {
    // Also the platform kind, which Install decides.
    RunState& run;
    Clock& clock;
    MessageLoop& loop;
    StatusSink& status;
    IMessageBoxes& boxes;
    SystemSettings& settings;
    TCalibrationRecords& cal;
    // The bring-up's reading of the settings; 0 when it loaded cleanly.
    std::function<int()> readSettings;
    // The coil set's calibration file, read after the modules came up.
    std::function<void()> loadCoilCalibration;
    // The data map of set 0.
    std::function<void()> loadDataMap;
    // The controller link; null while there is none.
    std::function<IControllerChannel*()> controller;
    // A bus manager with its modules over a freshly made CAN library.
    std::function<std::shared_ptr<CanModules>()> createModules;
    // Motor homing with the reference-setting mode 1; 0 done, 1 failed.
    std::function<int(int mode)> homeMotor;
    // Sample center unknown, touchdown bookkeeping cleared.
    std::function<void()> resetPositioning;
    // Lowers the sample and switches the motor off (standby after a sequence).
    std::function<void()> lowerMotor;
    // The host's chamber temperature (platforms 2 and 3); false when unread.
    std::function<bool(double& kelvin)> chamberTemperature;
    IOvenBringUp& oven;
    IStartupParts& startup;
};

// The control center's logic without its window: the poll timer that brings
// the hardware up on its first tick and refreshes the system status on the
// later ones, the bring-up and release of the modules, and the caption.
// Host thread, except `DisconnectVsm`/`ConnectVsm`, which the measurement
// thread's module reset also calls, and `Modules`, which any thread may call.
class ControlCenter {
  public:
    explicit ControlCenter(ControlCenterInputs in);
    ~ControlCenter();
    ControlCenter(const ControlCenter&) = delete;
    ControlCenter& operator=(const ControlCenter&) = delete;

    // Install arms the poll timer with tag 1: its first tick brings the
    // hardware up. Uninstall sets tag 0 and stops it for good.
    void ArmPollTimer();
    void DisableTimers();
    void PollTimerTick();
    Timer& PollTimer() { return pollTimer_; }

    void InitializeVsm();
    int ConnectVsm();
    void DisconnectVsm(bool isReset);
    void MotorPressureCheck();

    // The bus manager and modules while connected; null otherwise. Holders
    // keep them alive across a concurrent DisconnectVsm.
    std::shared_ptr<CanModules> Modules() const;

    bool Initializing() const { return initializing_; }
    // True once the first tick's bring-up has ended.
    bool BroughtUp() const { return broughtUp_; }
    const std::string& TitlePrefix() const { return titlePrefix_; }
    const std::string& Caption() const { return caption_; }
    bool OvenDiagnosticsVisible() const { return ovenDiagVisible_; }
    double MotorHeatsinkTemperature() const { return heatsinkTemperature_; }
    double MotorBoardTemperature() const { return boardTemperature_; }
    CryxStatus* Status() { return cryxStatus_ ? &*cryxStatus_ : nullptr; }

    // The window's share of each tick after the status refresh: the status
    // line's fade and its views.
    void SetTickHook(std::function<void()> hook) { tickHook_ = std::move(hook); }

    // Sets the caption's data file part ("[No Datafile]" when empty).
    void SetDatafileName(const std::string& name);

  private:
    int ConnectSteps(int& v, int& m, int& o);
    void ReportModule(const std::string& deviceName, const std::string& hwVersion,
                      const std::string& serial, const std::string& swVersion);
    void RefreshMotorTemperatures();
    void ShowStatus(int level, const std::string& text);
    bool Simulated(int bit) const;

    ControlCenterInputs in_;
    std::function<void()> tickHook_;
    Timer pollTimer_;
    std::optional<CryxStatus> cryxStatus_;

    mutable std::mutex modulesMutex_;
    std::shared_ptr<CanModules> modules_;
    // ConnectVsm and DisconnectVsm run one at a time, whoever calls them.
    std::recursive_mutex connectMutex_;

    int configuredOvenType_ = 0;
    bool initializing_ = false;
    std::atomic<bool> broughtUp_{false};
    std::string titlePrefix_ = "VSM ";
    std::string caption_ = "VSM [No Datafile]";
    bool ovenDiagVisible_ = false;
    double heatsinkTemperature_ = 0, boardTemperature_ = 0;
    double temperaturesReadAtMs_ = -1e300;
};

}  // namespace vsm
