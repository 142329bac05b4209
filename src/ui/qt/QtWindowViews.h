#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/WindowViews.h"
#include "ui/qt/CenteringWindowView.h"
#include "ui/qt/ControlCenterView.h"
#include "ui/qt/LogWindows.h"
#include "ui/qt/MeasureDialogView.h"

namespace vsm {

// The option's windows as Qt views: separate top-level windows over the host's
// main window, each made at its first showing and deleted at Close. Host
// (GUI) thread.
class QtWindowViews final : public IWindowViews {
  public:
    // Runs a modal dialog to its answer (QDialog::Accepted or not).
    using DialogRunner = std::function<int(QDialog&)>;

    explicit QtWindowViews(QWidget* parent);
    ~QtWindowViews() override;
    QtWindowViews(const QtWindowViews&) = delete;
    QtWindowViews& operator=(const QtWindowViews&) = delete;

    void Open(const OptionWindowModels& models) override;
    void Show(OptionWindow window) override;
    void Changed() override;
    void Close() override;

    std::optional<std::string> ChooseDataFile(const std::string& folder,
                                              const std::string& name) override;
    std::optional<std::string> AskDatafileTitle() override;
    std::optional<TSampleDescription> AskSampleProperties(
        const TSampleDescription& current) override;

    // The window the views are made over, when it exists only after the
    // views were handed to the option; views made before keep theirs.
    void SetParent(QWidget* parent) { parent_ = parent; }

    // Tests answer the dialogs without a nested event loop.
    void SetDialogRunner(DialogRunner run) { runDialog_ = std::move(run); }

    // The control center's logic while the option has it open; null otherwise.
    ControlCenterWindow* ControlCenterModel() const {
        return models_ ? models_->controlCenter : nullptr;
    }

    // The view of a window; null until it is first shown and after Close.
    QWidget* View(OptionWindow window) const;
    ControlCenterView* ControlCenter() const { return controlCenter_; }
    MeasureDialogView* Measure() const { return measure_; }
    CenteringWindowView* Centering() const { return centering_; }
    StatusLogWindow* StatusLogView() const { return statusLog_; }
    ErrorCountWindow* ErrorCountView() const { return errors_; }
    DebugLogWindow* DebugLogView() const { return debugLog_; }

  private:
    // The view, made when missing; null without a model.
    QWidget* Make(OptionWindow window);
    void Refresh(OptionWindow window);
    QWidget* DialogParent() const;
    template <class Dialog, class Result>
    auto Ask(Dialog* dialog, Result result) -> std::optional<decltype(result(*dialog))>;

    QWidget* parent_;
    std::optional<OptionWindowModels> models_;
    CenteringWindow* centeringModel_ = nullptr;
    DialogRunner runDialog_;
    // Owned here; the guards also see a view its parent deleted first.
    QPointer<ControlCenterView> controlCenter_;
    QPointer<MeasureDialogView> measure_;
    QPointer<CenteringWindowView> centering_;
    QPointer<StatusLogWindow> statusLog_;
    QPointer<ErrorCountWindow> errors_;
    QPointer<DebugLogWindow> debugLog_;
};

}  // namespace vsm
