// The GUI host's main window in process, over the plug-in on the emulated
// instrument: the option's windows come up as the host's views, open from the
// option's menu items and go when the option is uninstalled.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <filesystem>

#include "host/HostRuntime.h"
#include "host/OptionSession.h"
#include "host/gui/EngineSequenceRun.h"
#include "host/gui/MainWindow.h"
#include "tests/gui/QtTestApp.h"
#include "tests/support/ExampleRoot.h"
#include "tests/support/TestSupport.h"
#include "ui/ControlCenterWindow.h"
#include "ui/qt/QtWindowViews.h"
#include "ui/qt/StatusLineView.h"

namespace vsm::test {
namespace {

QAction* MenuAction(QMainWindow& window, const QString& text) {
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

TEST(GuiMainWindowTest, TheOptionsWindowsOpenFromItsMenusAndGoAtUninstall) {
    TestApp();
    const auto root = FreshTestDir("guimain");
    LayOutExampleRoot(root);
    HostOptions options;
    options.clock = "virtual";
    options.root = root.string();
    options.plugin = VSM_PLUGIN_FILE;
    HostRuntime runtime(options);
    QtWindowViews views(nullptr);
    runtime.UseWindowViews(&views);
    OptionSession session(runtime);
    host::EngineSequenceRun engine(session, runtime);
    host::MainWindow window(runtime, session, engine, views);
    views.SetParent(&window);
    window.Install();

    const Duration deadline = runtime.GetClock().DeadlineIn(std::chrono::seconds(300));
    while (!window.BroughtUp() && runtime.GetClock().Now() < deadline) {
        runtime.Loop().WaitAndProcess(
            std::min(deadline, runtime.GetClock().DeadlineIn(std::chrono::seconds(1))));
        QApplication::processEvents();
    }
    ASSERT_TRUE(window.BroughtUp());
    runtime.Loop().ProcessMessages();  // the status lines still queued
    window.RefreshViews();

    // The control center (the option's main window) and its status log are up.
    ASSERT_NE(views.ControlCenter(), nullptr);
    EXPECT_TRUE(views.ControlCenter()->isVisible());
    EXPECT_EQ(views.ControlCenter()->windowTitle(), "VSM [No Datafile]");
    EXPECT_EQ(views.ControlCenter()->findChild<StatusLineView*>()->text(), "VSM Ready");
    ASSERT_NE(views.StatusLogView(), nullptr);
    EXPECT_TRUE(views.StatusLogView()->isVisible());
    EXPECT_EQ(views.Measure(), nullptr);

    // Choosing the option's menu item shows its dialog.
    QAction* measure = MenuAction(window, "VSM &Measure...");
    ASSERT_NE(measure, nullptr);
    measure->trigger();
    ASSERT_NE(views.Measure(), nullptr);
    EXPECT_TRUE(views.Measure()->isVisible());
    EXPECT_EQ(views.Measure()->windowTitle(), "VSM Measurement");
    // The host's own item brings the control center back.
    views.ControlCenter()->hide();
    MenuAction(window, "VSM &Control Center")->trigger();
    EXPECT_TRUE(views.ControlCenter()->isVisible());

    // The plot's units are the option's: choosing Am2 in the host's menu
    // switches the option's units, which its measure dialog follows.
    MenuAction(window, "Am2")->trigger();
    ASSERT_NE(views.ControlCenterModel(), nullptr);
    EXPECT_EQ(views.ControlCenterModel()->Units(), 1);
    EXPECT_TRUE(MenuAction(window, "Am2")->isChecked());
    int am2Labels = 0;
    for (QLabel* l : views.Measure()->findChildren<QLabel*>()) am2Labels += l->text() == "Am2";
    EXPECT_GE(am2Labels, 2);
    EXPECT_NE(ReadFileText(root / "VSM" / "System" / "Vsm.ini").find("MOMENT UNITS=1 ;"),
              std::string::npos);

    window.Uninstall();
    EXPECT_EQ(views.ControlCenter(), nullptr);
    EXPECT_EQ(views.Measure(), nullptr);
    EXPECT_EQ(views.StatusLogView(), nullptr);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vsm::test
