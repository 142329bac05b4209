/*
 * Builds the GUI host's main window and keeps it in step with the runtime and the option session.
 * Status lines arrive through a runtime subscription and are queued onto the window's thread. A
 * 250 ms timer fades them and calls RefreshViews, which resyncs the option's menus, the units
 * choice, the followed data file and the plot. Install starts the loop pump and that timer, then
 * installs the option. A sequence runs synchronously inside RunSequence, with progress arriving
 * through the engine's callback; closing the window during a run cancels the run and defers the
 * close until RunSequence returns.
 */
#include "host/gui/MainWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cmath>

#include "host/OptionSession.h"
#include "platform/StatusSink.h"
#include "ui/ControlCenterWindow.h"
#include "ui/qt/CurvePlot.h"
#include "ui/qt/LoopPump.h"
#include "ui/qt/QtWindowViews.h"
#include "ui/qt/StatusLineView.h"

namespace vsm::host {

namespace {

double Seconds(Duration d) {
    return std::chrono::duration<double>(d).count();
}

// A negative value means unknown. Otherwise the text is h:mm:ss with unpadded hours: 3725.4 s
// rounds to 3725 and shows "1:02:05".
QString TimeLeftText(double seconds) {
    if (seconds < 0) return "Time left: --";
    const long s = std::lround(seconds);
    return QString("Time left: %1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QChar('0'))
        .arg(s % 60, 2, 10, QChar('0'));
}

}  // namespace

MainWindow::MainWindow(HostRuntime& runtime, OptionSession& session, ISequenceRun& engine,
                       QtWindowViews& views)
    : runtime_(runtime), session_(session), engine_(engine), views_(views) {
    setWindowTitle("Tessaly - VSM");
    setObjectName("TessalyMain");
    // Lines come from any thread; each is shown on this one, in order.
    statusSubscription_ = runtime.Status().Subscribe([this](int level, const std::string& text) {
        // level and text are captured by value so the queued call still has them after the
        // subscriber returns.
        QMetaObject::invokeMethod(
            this,
            [this, level, text] {
                statusLine_.Show(level, text, NowMs(), false);
                statusView_->Refresh();
            },
            Qt::QueuedConnection);
    });
    // The option's graph requests go to ShowDataFile and pin the plot to that file. The destructor
    // clears this.
    session.Host().SetGraphShower([this](const std::string& file) { ShowDataFile(file); });

    const bool virtualTime = runtime.Options().clock == "virtual";
    // Only a virtual clock gets a 200 ms pump interval; any other clock passes zero.
    pump_ = new LoopPump(runtime.Loop(),
                         virtualTime ? Duration(std::chrono::milliseconds(200)) : Duration::zero(),
                         this);

    auto* central = new QWidget(this);
    plot_ = new CurvePlot(central);
    statusView_ = new StatusLineView(statusLine_, central);
    progress_ = new QProgressBar(central);
    // A 0..1 range at value 0 shows an empty bar until the first progress sets the real range.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    timeLeft_ = new QLabel(TimeLeftText(-1), central);
    // The minimum width fits "Time left: 000:00:00", so the label does not resize as its text
    // changes.
    timeLeft_->setMinimumWidth(timeLeft_->fontMetrics().horizontalAdvance("Time left: 000:00:00"));
    runText_ = new QLabel(central);
    runText_->setObjectName("lblSequence");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Status", central));
    bottom->addWidget(statusView_, 1);
    bottom->addWidget(progress_);
    bottom->addWidget(timeLeft_);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(plot_, 1);
    layout->addWidget(runText_);
    layout->addLayout(bottom);
    setCentralWidget(central);

    BuildMenus();

    slowTimer_.setInterval(250);
    connect(&slowTimer_, &QTimer::timeout, this, [this] {
        statusLine_.Fade(NowMs());
        RefreshViews(false);
    });
    engine_.OnProgress([this](const SequenceProgress& p) { ShowProgress(p); });
}

// Unsubscribing and clearing the graph shower first keeps runtime and option callbacks from
// reaching this window; the pump is stopped last.
MainWindow::~MainWindow() {
    runtime_.Status().Unsubscribe(statusSubscription_);
    session_.Host().SetGraphShower({});
    pump_->Stop();
}

double MainWindow::NowMs() const {
    return Seconds(runtime_.GetClock().Now()) * 1000;
}

void MainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    runAction_ = file->addAction("&Run sequence\u2026", this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, "Run sequence", QString(),
                                                          "Sequence files (*.seq);;All files (*)");
        if (name.isEmpty()) return;
        std::string error;
        // RunSequence returns only when the run ends. A nonzero code shows its error in a warning
        // box.
        if (RunSequence(name.toStdString(), error) != 0)
            QMessageBox::warning(this, "Run sequence", QString::fromStdString(error));
    });
    stopAction_ = file->addAction("&Stop sequence", this, [this] { StopSequence(); });
    stopAction_->setEnabled(false);
    file->addAction("&Show data file\u2026", this, [this] {
        const QString name =
            QFileDialog::getOpenFileName(this, "Show data file", QString(), "Data files (*.dat)");
        if (!name.isEmpty()) ShowDataFile(name.toStdString());
    });
    file->addSeparator();
    file->addAction("&Quit", this, &QWidget::close);

    QMenu* view = menuBar()->addMenu("&View");
    // The option's windows, once it is installed.
    view->addAction("VSM &Control Center", this,
                    [this] { views_.Show(OptionWindow::ControlCenter); });
    view->addAction("VSM &Debug Log", this, [this] { views_.Show(OptionWindow::DebugLog); });
    QMenu* units = view->addMenu("Moment &units");
    auto* group = new QActionGroup(this);
    unitsEmu_ = units->addAction("emu");
    unitsAm2_ = units->addAction("Am2");
    for (QAction* a : {unitsEmu_, unitsAm2_}) {
        a->setCheckable(true);
        group->addAction(a);
        // Capturing a tells the slot which unit was picked; the option is given 1 for Am2 and 0
        // for emu.
        connect(a, &QAction::triggered, this, [this, a] {
            // The option's units switch, when it is installed: it asks whether
            // to keep them, and its measure dialog follows.
            if (ControlCenterWindow* center = views_.ControlCenterModel()) {
                center->SelectUnits(a == unitsAm2_ ? 1 : 0);
                views_.Changed();
            }
            // Reads back the option's actual choice, so the check mark can return to the old unit
            // if the option kept it.
            SyncUnits();
            plot_->Refresh(UnitsFactor());
        });
    }
    unitsEmu_->setChecked(true);
}

// The plot shows the option's units while it is installed.
void MainWindow::SyncUnits() {
    // Without the option's model, the menu keeps whatever the user checked.
    if (const ControlCenterWindow* center = views_.ControlCenterModel())
        (center->Units() == 1 ? unitsAm2_ : unitsEmu_)->setChecked(true);
}

double MainWindow::UnitsFactor() const {
    // The plot is scaled by 0.001 in Am2, since 1 emu is 1e-3 A·m².
    return unitsAm2_ && unitsAm2_->isChecked() ? 0.001 : 1.0;
}

void MainWindow::SyncOptionMenus() {
    const auto menus = session_.Host().Menus();
    // Collects the ids in the option's current list, so actions for ids that are no longer listed
    // are removed in the loop below.
    std::map<std::int32_t, bool> present;
    for (const auto& m : menus) {
        present[m.id] = true;
        auto it = optionActions_.find(m.id);
        if (it == optionActions_.end()) {
            // "&Top,&Item": the host's menu, then the item in it.
            const QString text = QString::fromStdString(m.text);
            const qsizetype comma = text.indexOf(QChar(','));
            // "&Tools,&Calibrate" puts "&Calibrate" under "&Tools". A text with no comma goes
            // under "&Option".
            const QString top = comma < 0 ? QString("&Option") : text.left(comma);
            const QString item = comma < 0 ? text : text.mid(comma + 1);
            // The map entry caches the top menu by its text. An existing menu-bar menu with the
            // same text, such as "&File", is reused before a new one is added.
            QMenu*& menu = optionMenus_[top];
            for (QAction* a : menuBar()->actions())
                if (!menu && a->menu() && a->text() == top) menu = a->menu();
            if (!menu) menu = menuBar()->addMenu(top);
            const std::int32_t id = m.id;
            QAction* action = menu->addAction(item, this, [this, id] {
                std::int32_t value = 0;
                // On failure the option's last error text is shown as an error status line.
                if (session_.Option().CommandMessage(id, 0, 0, value).Failed())
                    runtime_.Status().ShowStatus(StatusLevel::Error,
                                                 session_.Option().LastErrorText());
            });
            it = optionActions_.emplace(id, action).first;
        }
        // This runs for new and existing items alike, so the enabled state follows every resync.
        it->second->setEnabled(m.enabled);
    }
    for (auto it = optionActions_.begin(); it != optionActions_.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        // deleteLater takes the action out of its menu once control returns to the event loop. The
        // top menu stays in optionMenus_.
        it->second->deleteLater();
        it = optionActions_.erase(it);
    }
}

std::vector<std::string> MainWindow::OptionMenuTexts() const {
    std::vector<std::string> out;
    // Only actions held in optionActions_ are listed, so host items in a shared menu like "&File"
    // are skipped. "&Tools" with "&Calibrate" gives "Tools/Calibrate".
    for (const auto& [top, menu] : optionMenus_)
        for (QAction* a : menu->actions())
            for (const auto& [id, action] : optionActions_)
                if (action == a)
                    out.push_back(QString(top + "/" + a->text()).remove('&').toStdString());
    return out;
}

bool MainWindow::ChooseOptionMenu(const std::string& text) {
    // Any action in these menus can match, host items in a shared menu included, and the first
    // match is triggered.
    for (const auto& [top, menu] : optionMenus_)
        for (QAction* a : menu->actions())
            if (QString(top + "/" + a->text()).remove('&').toStdString() == text) {
                a->trigger();
                return true;
            }
    return false;
}

void MainWindow::Install() {
    pump_->Start();
    slowTimer_.start();
    session_.Install();
    // The option's menus exist only after installation, so they are synced straight afterwards
    // rather than waiting for the timer.
    SyncOptionMenus();
}

void MainWindow::Uninstall() {
    // Runs at most once, and not at all if the option is not installed. A failed uninstall is
    // still marked as done.
    if (uninstalled_ || !session_.Installed()) return;
    std::string error;
    if (!session_.Uninstall(error)) runtime_.Status().ShowStatus(StatusLevel::Error, error);
    // Messages the uninstall left in the host loop are processed before the views refresh.
    runtime_.Loop().ProcessMessages();
    RefreshViews();
    uninstalled_ = true;
}

bool MainWindow::BroughtUp() const {
    for (const auto& line : session_.Status().Lines())
        if (line.text == "VSM Ready" || line.text == "VSM Not Ready") return true;
    return false;
}

int MainWindow::RunSequence(const std::filesystem::path& file, std::string& error) {
    // A second call made while one run is still inside engine_.Run is refused with code 1.
    if (sequenceRunning_) {
        error = "A sequence is running.";
        return 1;
    }
    sequenceRunning_ = true;
    runAction_->setEnabled(false);
    stopAction_->setEnabled(true);
    progress_->setValue(0);
    const int code = engine_.Run(file, error);
    sequenceRunning_ = false;
    runAction_->setEnabled(true);
    stopAction_->setEnabled(false);
    runtime_.Loop().ProcessMessages();  // the run's last status lines
    RefreshViews();
    // The close is posted rather than called, so it runs from the event loop after
    // sequenceRunning_ is false, and closeEvent then accepts it.
    if (closeAfterRun_) QTimer::singleShot(0, this, &QWidget::close);
    return code;
}

void MainWindow::ShowProgress(const SequenceProgress& p) {
    // A minimum of 1 keeps the range valid for an empty script.
    progress_->setRange(0, std::max(p.lines, 1));
    progress_->setValue(p.line);
    timeLeft_->setText(TimeLeftText(p.secondsLeft));
    runText_->setText(QString::fromStdString(p.text));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!sequenceRunning_) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The run ends at its next wait; the window closes after it.
    closeAfterRun_ = true;
    // Ignoring the event keeps the window open until RunSequence posts the close.
    engine_.Cancel();
    event->ignore();
}

void MainWindow::ShowDataFile(const std::filesystem::path& file) {
    // From here on FollowNewestDataFile returns at once; nothing in this class clears the pin.
    pinnedDataFile_ = true;
    plot_->Curve().SetFile(file);
    plot_->Refresh(UnitsFactor());
}

void MainWindow::FollowNewestDataFile(bool now) {
    // The timer's refreshes walk the root every 2 s at most.
    if (pinnedDataFile_ || (!now && runtime_.GetClock().Now() < nextScan_)) return;
    nextScan_ = runtime_.GetClock().DeadlineIn(std::chrono::seconds(2));
    std::error_code ec;
    std::filesystem::path newest;
    std::filesystem::file_time_type newestTime{};
    // Only regular .dat files with a readable write time count. On equal times the first one seen
    // is kept.
    auto consider = [&](const std::filesystem::directory_entry& e) {
        std::error_code entryError;
        if (!e.is_regular_file(entryError) || e.path().extension() != ".dat") return;
        const auto t = e.last_write_time(entryError);
        if (entryError) return;
        if (newest.empty() || t > newestTime) newest = e.path(), newestTime = t;
    };
    // Any iteration error ends the walk and keeps what was found so far.
    for (auto it = std::filesystem::recursive_directory_iterator(runtime_.GetPaths().Root(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        consider(*it);
    // A sequence's relative data file names land in the working folder (not walked below).
    ec.clear();
    for (auto it = std::filesystem::directory_iterator(std::filesystem::current_path(ec), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        consider(*it);
    // The curve's file is set only when a different newest file turns up.
    if (!newest.empty() && newest != plot_->Curve().File()) plot_->Curve().SetFile(newest);
}

void MainWindow::RefreshViews(bool scanNow) {
    // Menus and units are synced before the plot refresh so the plot uses the current units
    // factor.
    SyncOptionMenus();
    SyncUnits();
    FollowNewestDataFile(scanNow);
    plot_->Refresh(UnitsFactor());
    statusView_->Refresh();
}

}  // namespace vsm::host
