#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "option/OptionContext.h"
#include "option/Subsystems.h"
#include "option/api/HostServices.h"
#include "platform/Preferences.h"
#include "ui/ControlCenterWindow.h"
#include "ui/DataFileChoice.h"
#include "ui/ErrorCount.h"
#include "ui/MeasureDialog.h"
#include "ui/MeasureDialogWindow.h"
#include "ui/MessageWindow.h"
#include "ui/StatusLine.h"
#include "ui/StatusLog.h"
#include "ui/StatusReporter.h"
#include "ui/TraceList.h"
#include "ui/WindowViews.h"

namespace vsm {

class HostObject;
class IControllerChannel;
class IMeasureDisplay;
class OptionHardware;
class OptionMeasurement;
class TMeasureCmd;
class TRunMeasure;

struct OptionWindowsInputs {
    OptionContext& ctx;
    const HostServices& services;
    OptionHardware& hardware;
    OptionMeasurement& measurement;
    HostObject& host;
    // The controller link; null while there is none.
    std::function<IControllerChannel*()> controller;
    // The host's EnableMenuItem for one of the option's items, by its text.
    std::function<void(const std::string& item, bool enabled)> enableMenuItem;
};

// The option's windows: the status log, error count and trace every host
// gets (the log files included), and the control center and measure dialog
// a host with a screen shows through its views. Made with the hardware side;
// the windows live from Install to Uninstall. Host thread.
class OptionWindows final : public IOptionWindows {
  public:
    explicit OptionWindows(OptionWindowsInputs in);
    ~OptionWindows() override;

    void CreateWindows(std::int32_t hWnd) override;
    void Show(MenuAction action) override;
    void RestoreControlCenter() override;
    void OpenViews() override;
    void ArmPollTimer() override;
    void DisableTimers() override;
    void CloseAll() override;

    // The measure dialog, made with the measurement thread it starts and
    // stops; the thread's display. Null before Install.
    IMeasureDisplay* AttachMeasurement(TRunMeasure& thread);
    MeasureDialog* Measure() { return measure_.get(); }
    // A sequence's run shows the dialog running and its command, and releases it.
    void ShowMeasureRunning();
    void ShowMeasureCommand(const TMeasureCmd& cmd);
    void StopMeasureDialog();

    StatusLog* Log() { return log_.get(); }
    ErrorCount* Errors() { return errors_.get(); }
    TraceList* Trace() { return trace_.get(); }
    ControlCenterWindow* Center() { return center_.get(); }

  private:
    OptionWindowModels Models();
    void ShowWindow(OptionWindow window);
    void ViewsChanged();
    void MakeControlCenter();
    void SelectUnits(int index, bool fromHeader);
    MeasureCalibration DialogCalibration() const;
    int QueueState() const;
    // The controller link; null while there is none.
    IControllerChannel* Controller() const;
    bool SequenceRunning() const;
    double NowMs() const;

    OptionWindowsInputs in_;
    IWindowViews* views_;
    std::optional<Preferences> preferences_;
    std::unique_ptr<TraceList> trace_;
    StatusLine line_;
    std::unique_ptr<StatusLog> log_;
    std::unique_ptr<ErrorCount> errors_;
    std::unique_ptr<StatusReporter> reporter_;
    std::unique_ptr<StatusWindow> statusWindow_;
    std::unique_ptr<DataFileChoice> dataFile_;
    std::unique_ptr<ControlCenterWindow> center_;
    std::unique_ptr<MeasureDialog> measure_;
    std::unique_ptr<MeasureDialogWindow> measureWindow_;
    std::unique_ptr<MessageWindow> messageWindow_;
    bool open_ = false;
};

}  // namespace vsm
