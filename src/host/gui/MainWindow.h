#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/gui/SequenceRun.h"
#include "platform/Clock.h"
#include "ui/StatusLine.h"

class QAction;
class QMenu;

namespace vsm {

class CurvePlot;
class HostRuntime;
class LoopPump;
class OptionSession;
class QtWindowViews;
class StatusLineView;

namespace host {

// The GUI host's main window: the option's menus in its menu bar, the live
// plot of the current data file (also the option's "DisplayGraph"), the
// status line and the sequence's progress. The option's own windows are
// shown through `views`. Host thread.
class MainWindow : public QMainWindow {
  public:
    MainWindow(HostRuntime& runtime, OptionSession& session, ISequenceRun& engine,
               QtWindowViews& views);
    ~MainWindow() override;

    // Starts pumping the host loop and installs the option.
    void Install();
    // Uninstalls the option (once); the window stays for a screenshot.
    void Uninstall();
    // "VSM Ready" or "VSM Not Ready" has been shown.
    bool BroughtUp() const;
    // Runs the file to its end while the windows stay alive: 0 when every
    // line ran, else 1 with the reason in `error`.
    int RunSequence(const std::filesystem::path& file, std::string& error);
    bool SequenceRunning() const { return sequenceRunning_; }
    // "Stop sequence": the run stops its measurement and ends at its next wait.
    void StopSequence() { engine_.Cancel(); }
    // The plot follows this file from now on instead of the newest one.
    void ShowDataFile(const std::filesystem::path& file);
    // Everything the views show, brought up to date; `scanNow` looks for the
    // newest data file at once.
    void RefreshViews(bool scanNow = true);
    CurvePlot& Plot() { return *plot_; }
    // The option's menu items as shown: "Top/Item", ampersands removed.
    std::vector<std::string> OptionMenuTexts() const;
    // Chooses the option's item shown as `text` ("Top/Item"); false when there is none.
    bool ChooseOptionMenu(const std::string& text);
    const StatusLine& Status() const { return statusLine_; }

  private:
    void BuildMenus();
    void SyncOptionMenus();
    void ShowProgress(const SequenceProgress& p);
    void closeEvent(QCloseEvent* event) override;
    void FollowNewestDataFile(bool now);
    void SyncUnits();
    double UnitsFactor() const;

    double NowMs() const;

    HostRuntime& runtime_;
    OptionSession& session_;
    ISequenceRun& engine_;
    QtWindowViews& views_;

    // Every status line of the run, the host's included; no file (the
    // option keeps the status log).
    StatusLine statusLine_;
    int statusSubscription_ = 0;
    bool uninstalled_ = false;

    LoopPump* pump_;
    CurvePlot* plot_;
    StatusLineView* statusView_;
    QProgressBar* progress_;
    QLabel* timeLeft_;
    QLabel* runText_;
    QAction* unitsEmu_ = nullptr;
    QAction* unitsAm2_ = nullptr;
    QAction* runAction_ = nullptr;
    QAction* stopAction_ = nullptr;
    std::map<std::int32_t, QAction*> optionActions_;
    std::map<QString, QMenu*> optionMenus_;
    QTimer slowTimer_;
    bool pinnedDataFile_ = false;
    Duration nextScan_{};
    bool sequenceRunning_ = false;
    bool closeAfterRun_ = false;
};

}  // namespace host
}  // namespace vsm
