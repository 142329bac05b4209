// tessaly-gui: the host application with windows. The same global options as
// tessaly; --run FILE runs a sequence file once the option is up, --screenshot
// PNG saves the main window when the run (or the bring-up) has ended, --quit
// then ends the program with the run's exit code.
#include <CLI/CLI.hpp>
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "canlib/CanSelection.h"
#include "host/ExampleRoot.h"
#include "host/GlobalOptions.h"
#include "host/HostRuntime.h"
#include "host/OptionSession.h"
#include "host/gui/EngineSequenceRun.h"
#include "host/gui/MainWindow.h"
#include "platform/Paths.h"
#include "ui/qt/CurvePlot.h"
#include "ui/qt/QtMessageBoxes.h"
#include "ui/qt/QtWindowViews.h"

namespace {

struct GuiOptions {
    std::optional<std::string> run, screenshot, data, windowShots;
    std::vector<std::string> menus;
    std::optional<double> stopAfter;
    bool quit = false;
};

// The bring-up's limit on the clock for unattended runs.
constexpr auto kBringUpLimit = std::chrono::seconds(300);

int Run(int argc, char** argv) {
    vsm::HostOptions options;
    GuiOptions gui;
    CLI::App cli{"tessaly-gui: host with windows for the VSM measurement option"};
    vsm::AddGlobalOptions(cli, options);
    cli.add_option("--run", gui.run, "Run this sequence file once the option is up");
    cli.add_option("--screenshot", gui.screenshot,
                   "Save the main window as a PNG when the run (or the bring-up) has ended");
    cli.add_option(
        "--menu", gui.menus,
        "Choose this option menu item (\"Measure/VSM Measure...\") once the option is up");
    cli.add_option("--window-shots", gui.windowShots,
                   "Also save each of the option's open windows as DIR/<window>.png");
    cli.add_option("--data", gui.data, "Plot this data file (default: the newest under the root)");
    cli.add_option("--stop-after", gui.stopAfter,
                   "Stop the run after this many seconds of instrument time, as Stop sequence does")
        ->check(CLI::NonNegativeNumber);
    cli.add_flag("--quit", gui.quit, "Quit once the run (or the bring-up) has ended");
    try {
        cli.parse(argc, argv);
        vsm::CheckHostOptions(options);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }

    // A fresh root on the emulated instrument gets its settings, as with tessaly run.
    if (vsm::can::ResolveCanSelection(options.can).kind == vsm::can::CanSelection::Kind::Virtual) {
        const std::string said =
            vsm::host::PrepareEmulatedRoot(vsm::Paths::ChooseRoot(options.root));
        if (!said.empty()) std::cerr << "tessaly-gui: " << said << "\n";
    }

    QApplication app(argc, argv);
    vsm::HostRuntime runtime(options);
    if (const auto problem = runtime.RootProblem()) {
        std::cerr << "tessaly-gui: " << *problem << "\n";
        return 1;
    }
    // An unattended run answers its boxes as tessaly does; an operator gets Qt boxes.
    const bool unattended = gui.quit;
    vsm::QtMessageBoxes boxes(nullptr);
    if (!unattended) runtime.UseMessageBoxes(&boxes);

    // The option's windows: made before the option, which keeps them for its life.
    vsm::QtWindowViews views(nullptr);
    runtime.UseWindowViews(&views);
    vsm::OptionSession session(runtime);
    vsm::host::EngineSequenceRun engine(session, runtime);
    vsm::host::MainWindow window(runtime, session, engine, views);
    views.SetParent(&window);
    if (gui.data) window.ShowDataFile(*gui.data);
    window.resize(900, 640);
    window.show();

    int exitCode = 0;
    auto finish = [&](int code) {
        exitCode = code;
        runtime.Loop().ProcessMessages();  // the run's last status lines
        window.RefreshViews();
        for (const std::string& item : window.OptionMenuTexts())
            std::cout << "menu " << item << "\n";
        const auto& plotted = window.Plot().Curve();
        if (!plotted.File().empty())
            std::cout << "plot " << plotted.File().filename().string() << ": "
                      << plotted.Points().size() << " points" << std::endl;
        if (gui.screenshot) {
            QApplication::processEvents();  // the views' last layout
            const QPixmap shot = window.grab();
            if (!shot.save(QString::fromStdString(*gui.screenshot), "PNG")) {
                std::cerr << "tessaly-gui: cannot write " << *gui.screenshot << "\n";
                exitCode = 1;
            }
        }
        if (gui.windowShots) {
            QApplication::processEvents();
            std::error_code ignored;  // a folder that cannot be made fails each save below
            std::filesystem::create_directories(*gui.windowShots, ignored);
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w == &window || w->objectName().isEmpty()) continue;
                const QString file =
                    QString::fromStdString(*gui.windowShots) + "/" + w->objectName() + ".png";
                if (!w->grab().save(file, "PNG")) {
                    std::cerr << "tessaly-gui: cannot write " << file.toStdString() << "\n";
                    exitCode = 1;
                }
            }
        }
        if (gui.quit) {
            window.Uninstall();
            app.exit(exitCode);
        }
    };

    try {
        window.Install();
    } catch (const std::exception& e) {
        std::cerr << "tessaly-gui: " << e.what() << "\n";
        if (gui.quit) return 1;
    }

    // Once the bring-up has ended: the sequence, or the screenshot and quit.
    const vsm::Duration deadline = runtime.GetClock().DeadlineIn(kBringUpLimit);
    // On the instrument's clock, so a run under the virtual clock stops at the same point.
    vsm::Timer stopTimer(runtime.Loop(), [&](vsm::Timer& t) {
        t.SetEnabled(false);
        window.StopSequence();
    });
    QTimer waitForBringUp;
    waitForBringUp.setInterval(20);
    QObject::connect(&waitForBringUp, &QTimer::timeout, [&] {
        const bool up = window.BroughtUp();
        if (!up && !(unattended && runtime.GetClock().Now() >= deadline)) return;
        waitForBringUp.stop();
        if (!up) {
            std::cerr << "tessaly-gui: the option's bring-up did not end in time\n";
            finish(1);
            return;
        }
        for (const std::string& item : gui.menus)
            if (!window.ChooseOptionMenu(item)) {
                std::cerr << "tessaly-gui: the option has no menu item " << item << "\n";
                finish(1);
                return;
            }
        if (gui.run) {
            if (gui.stopAfter) {
                stopTimer.SetInterval(*gui.stopAfter * 1000);
                stopTimer.SetEnabled(true);
            }
            // Outside this timer's slot: the run keeps the windows going itself.
            QTimer::singleShot(0, [&] {
                std::string error;
                const int code = window.RunSequence(*gui.run, error);
                if (code != 0) std::cerr << "tessaly-gui: " << error << "\n";
                finish(code);
            });
            return;
        }
        if (gui.screenshot || gui.quit) finish(0);
    });
    waitForBringUp.start();

    const int code = app.exec();
    window.Uninstall();
    return gui.quit ? exitCode : code;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "tessaly-gui: " << e.what() << "\n";
        return 1;
    }
}
