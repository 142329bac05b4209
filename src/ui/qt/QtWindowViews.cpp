/*
 * Creates, refreshes and deletes the Qt views of the option's windows, and runs its modal dialogs.
 * Open stores the models, and Close deletes every view before dropping them; Make builds a view on
 * first need, Show brings it to the front, and Changed refreshes the existing views after the
 * models change. Ask runs a dialog through runDialog_, takes ownership of it, and turns a cancel,
 * or a dialog deleted while it runs, into an empty optional.
 */
#include "ui/qt/QtWindowViews.h"

#include <array>
#include <memory>

#include "ui/CenteringWindow.h"
#include "ui/ControlCenterWindow.h"
#include "ui/ErrorCount.h"
#include "ui/MeasureDialog.h"
#include "ui/StatusLog.h"
#include "ui/qt/CenteringWindowView.h"
#include "ui/qt/ControlCenterView.h"
#include "ui/qt/DataFileDialog.h"
#include "ui/qt/DatafileTitleDialog.h"
#include "ui/qt/LogWindows.h"
#include "ui/qt/MeasureDialogView.h"
#include "ui/qt/SamplePropertiesDialog.h"

namespace vsm {

namespace {

// The order in which Changed refreshes the views.
constexpr std::array kAllWindows{OptionWindow::ControlCenter, OptionWindow::Measure,
                                 OptionWindow::CenterSample,  OptionWindow::StatusLog,
                                 OptionWindow::ErrorCount,    OptionWindow::DebugLog};

}  // namespace

// runDialog_ runs each dialog modally with exec by default; Ask compares its result with
// QDialog::Accepted.
QtWindowViews::QtWindowViews(QWidget* parent)
    : parent_(parent), runDialog_([](QDialog& d) { return d.exec(); }) {}

QtWindowViews::~QtWindowViews() {
    // Deletes the views while the models they refer to are still in place.
    Close();
}

void QtWindowViews::Open(const OptionWindowModels& models) {
    // Old views go first, since they refer to the previous models.
    Close();
    models_ = models;
}

void QtWindowViews::Close() {
    // At once, not deferred: a view's pending events would reach freed models.
    delete controlCenter_;
    delete measure_;
    delete centering_;
    delete statusLog_;
    delete errors_;
    delete debugLog_;
    // With models_ empty, Make and Changed do nothing until the next Open.
    models_.reset();
    centeringModel_ = nullptr;
}

QWidget* QtWindowViews::View(OptionWindow window) const {
    switch (window) {
        case OptionWindow::ControlCenter:
            return controlCenter_;
        case OptionWindow::Measure:
            return measure_;
        case OptionWindow::CenterSample:
            return centering_;
        case OptionWindow::StatusLog:
            return statusLog_;
        case OptionWindow::ErrorCount:
            return errors_;
        case OptionWindow::DebugLog:
            return debugLog_;
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

QWidget* QtWindowViews::Make(OptionWindow window) {
    // Before Open or after Close no view can be made.
    if (!models_) return nullptr;
    const OptionWindowModels& m = *models_;
    switch (window) {
        case OptionWindow::ControlCenter:
            if (!controlCenter_ && m.controlCenter)
                controlCenter_ = new ControlCenterView(*m.controlCenter, parent_);
            break;
        case OptionWindow::Measure:
            // A model missing from the set leaves the view absent, and View then returns null.
            if (!measure_ && m.measure) measure_ = new MeasureDialogView(*m.measure, parent_);
            break;
        case OptionWindow::CenterSample: {
            // The model may only now be makeable; a new one gets a new view.
            CenteringWindow* model = m.centering ? m.centering() : nullptr;
            if (!model) return nullptr;
            if (centering_ && model != centeringModel_) delete centering_;
            if (!centering_) centering_ = new CenteringWindowView(*model, parent_);
            centeringModel_ = model;
            break;
        }
        case OptionWindow::StatusLog:
            if (!statusLog_ && m.statusLog) statusLog_ = new StatusLogWindow(*m.statusLog, parent_);
            break;
        case OptionWindow::ErrorCount:
            if (!errors_ && m.errors) errors_ = new ErrorCountWindow(*m.errors, parent_);
            break;
        case OptionWindow::DebugLog:
            if (!debugLog_ && m.trace) debugLog_ = new DebugLogWindow(*m.trace, parent_);
            break;
    }
    return View(window);
}

void QtWindowViews::Refresh(OptionWindow window) {
    switch (window) {
        case OptionWindow::ControlCenter:
            if (controlCenter_) controlCenter_->Refresh();
            break;
        case OptionWindow::Measure:
            if (measure_) measure_->Refresh();
            break;
        case OptionWindow::CenterSample:
            if (centering_) centering_->Refresh();
            break;
        case OptionWindow::StatusLog:
            if (statusLog_) statusLog_->Refresh();
            break;
        case OptionWindow::ErrorCount:
            if (errors_) errors_->Refresh();
            break;
        case OptionWindow::DebugLog:
            if (debugLog_) debugLog_->Refresh();
            break;
    }
}

void QtWindowViews::Show(OptionWindow window) {
    QWidget* view = Make(window);
    if (!view) return;
    // Make has just set centeringModel_, so it names the model this view shows.
    if (window == OptionWindow::CenterSample) centeringModel_->Show();
    Refresh(window);
    // showNormal restores a minimized window; raise and activateWindow bring it to the front.
    view->showNormal();
    view->raise();
    view->activateWindow();
}

void QtWindowViews::Changed() {
    if (!models_) return;
    // Makes the log windows the models want shown, so the Refresh below can show them.
    if (models_->statusLog && models_->statusLog->WindowShown()) Make(OptionWindow::StatusLog);
    if (models_->errors && models_->errors->Visible()) Make(OptionWindow::ErrorCount);
    for (const OptionWindow w : kAllWindows) {
        QWidget* view = View(w);
        if (!view) continue;
        // The log windows show themselves when their models ask; the debug
        // log takes its lines even while hidden.
        const bool log = w == OptionWindow::StatusLog || w == OptionWindow::ErrorCount ||
                         w == OptionWindow::DebugLog;
        // Other views refresh only while visible; Show refreshes them when they appear again.
        if (log || view->isVisible()) Refresh(w);
    }
}

QWidget* QtWindowViews::DialogParent() const {
    // Dialogs sit over the control center while it is visible, else over the given parent.
    if (controlCenter_ && controlCenter_->isVisible()) return controlCenter_;
    return parent_;
}

template <class Dialog, class Result>
auto QtWindowViews::Ask(Dialog* dialog, Result result) -> std::optional<decltype(result(*dialog))> {
    // Close may delete the dialog's parent while the dialog runs.
    const QPointer<Dialog> alive(dialog);
    const int answer = runDialog_(*dialog);
    // A dialog deleted during its run returns empty without being deleted a second time.
    if (!alive) return std::nullopt;
    // From here the dialog is deleted on every return, after result has read from it.
    const std::unique_ptr<Dialog> owned(dialog);
    if (answer != QDialog::Accepted) return std::nullopt;
    return result(*dialog);
}

std::optional<std::string> QtWindowViews::ChooseDataFile(const std::string& folder,
                                                         const std::string& name) {
    auto path = Ask(new DataFileDialog(folder, name, DialogParent()),
                    [](const DataFileDialog& d) { return d.Path(); });
    // An accepted dialog with no path counts the same as no choice.
    if (path && path->empty()) return std::nullopt;
    return path;
}

std::optional<std::string> QtWindowViews::AskDatafileTitle() {
    return Ask(new DatafileTitleDialog(DialogParent()),
               [](const DatafileTitleDialog& d) { return d.Title(); });
}

std::optional<TSampleDescription> QtWindowViews::AskSampleProperties(
    const TSampleDescription& current) {
    return Ask(new SamplePropertiesDialog(current, DialogParent()),
               [](const SamplePropertiesDialog& d) { return d.Sample(); });
}

}  // namespace vsm
