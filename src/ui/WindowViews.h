#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vsm {

class CenteringWindow;
class ControlCenterWindow;
class ErrorCount;
class MeasureDialog;
class StatusLog;
class TraceList;
struct TSampleDescription;

// The option's windows a host with a screen can show.
enum class OptionWindow { ControlCenter, Measure, CenterSample, StatusLog, ErrorCount, DebugLog };

// The logic behind each of the option's windows. The option keeps it from
// `Open` until `Close`; a null model has no window.
struct OptionWindowModels {
    ControlCenterWindow* controlCenter = nullptr;
    MeasureDialog* measure = nullptr;
    // Made on first use (it needs the positioning layer); null while it cannot be.
    std::function<CenteringWindow*()> centering;
    StatusLog* statusLog = nullptr;
    ErrorCount* errors = nullptr;
    TraceList* trace = nullptr;
};

// The views a host with a screen gives the option's window logic: the option
// keeps the logic, the host shows it. A host without a screen gives none.
// Host thread.
class IWindowViews {
  public:
    virtual ~IWindowViews() = default;

    // Install made the option's windows, hidden.
    virtual void Open(const OptionWindowModels& models) = 0;
    // Shows one window in its normal state, made at its first showing.
    virtual void Show(OptionWindow window) = 0;
    // The models changed: shown views refresh; the status log and the error
    // count appear when their models ask to be shown.
    virtual void Changed() = 0;
    // Uninstall: the views go; their models are freed after this.
    virtual void Close() = 0;

    // The control center's modal dialogs; nullopt when cancelled.
    // "VSM Select Data File" in `folder` with `name` preset (both may be empty).
    virtual std::optional<std::string> ChooseDataFile(const std::string& folder,
                                                      const std::string& name) = 0;
    // "VSM Datafile Title".
    virtual std::optional<std::string> AskDatafileTitle() = 0;
    // "VSM Sample Properties", prefilled with `current`.
    virtual std::optional<TSampleDescription> AskSampleProperties(
        const TSampleDescription& current) = 0;
};

}  // namespace vsm
