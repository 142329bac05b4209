// The control center's and the centering window's views over their models,
// offscreen: what the model says is shown, and every control acts through it.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "tests/gui/OptionModels.h"
#include "ui/qt/CenteringWindowView.h"
#include "ui/qt/ControlCenterView.h"
#include "ui/qt/QtWindowViews.h"

namespace vsm::test {
namespace {

// Looks up a descendant widget of type T by its object name; when none matches it records a
// non-fatal failure naming the widget and returns null, so the test goes on and still reports
// which name was missing.
template <class T>
T* Find(const QWidget& parent, const QString& name) {
    auto* w = parent.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

// Finds a radio button by its shown text rather than by object name, searching every descendant;
// the first match in child order wins, and with no match it records a failure naming the text and
// returns null.
QRadioButton* Radio(const QWidget& parent, const QString& text) {
    for (QRadioButton* r : parent.findChildren<QRadioButton*>())
        if (r->text() == text) return r;
    ADD_FAILURE() << "no radio button " << text.toStdString();
    return nullptr;
}

// Fixture with a ControlCenterView over the control center model that OptionModelsTest provides;
// Text and Click reach the view's line edits and push buttons by object name.
class ControlCenterViewTest : public OptionModelsTest {
  protected:
    std::string Text(const char* name) const {
        return Find<QLineEdit>(*view, name)->text().toStdString();
    }
    void Click(const char* name) { Find<QPushButton>(*view, name)->click(); }

    // The base class is constructed before this member, so the view is made over models that
    // already exist; a test that rebuilds the models has to drop this view first.
    std::unique_ptr<ControlCenterView> view = std::make_unique<ControlCenterView>(*controlCenter);
};

// The fixture fields set here feed the model's texts, and the loop below checks each edit against
// the value its field should give.
TEST_F(ControlCenterViewTest, ShowsTheModelsTexts) {
    sample = TSampleDescription{.sTitle = "",
                                .sMaterial = "Ni",
                                .sComment = "sphere",
                                .sMass = "12.5",
                                .sVolume = "1.4",
                                .sMolWt = "58.69",
                                .sSize = "3 mm",
                                .sShape = "ball"};
    installText = "295.00K, Stable, Purged and sealed";
    units = 1;
    ovenDiagnostics = false;
    // The view was built before these fields changed, so without this Refresh the edits would
    // still show the earlier values.
    view->Refresh();

    // No data file has been chosen yet, so the title carries the placeholder rather than a file
    // name.
    EXPECT_EQ(view->windowTitle(), "VSM [No Datafile]");
    EXPECT_EQ(Find<QPlainTextEdit>(*view, "txtInstall")->toPlainText(),
              "295.00K, Stable, Purged and sealed");
    struct Shown {
        const char* name;
        std::string text;
    };
    // Each row pairs an edit's object name with its expected text; txtPath is taken from the model
    // itself, and the check after the loop makes sure that text is not empty, so the comparison
    // means something.
    for (const Shown& s : {Shown{"txtPath", dataFile->txtPath}, Shown{"txtDatafile", ""},
                           Shown{"txtTitle", ""}, Shown{"txtSampleMaterial", "Ni"},
                           Shown{"txtSampleComment", "sphere"}, Shown{"txtSampleMass", "12.5"},
                           Shown{"txtSampleVolume", "1.4"}, Shown{"txtSampleMW", "58.69"},
                           Shown{"txtSampleSize", "3 mm"}, Shown{"txtSampleShape", "ball"}}) {
        EXPECT_EQ(Text(s.name), s.text) << s.name;
        EXPECT_TRUE(Find<QLineEdit>(*view, s.name)->isReadOnly()) << s.name;
    }
    EXPECT_FALSE(dataFile->txtPath.empty());
    // units set to 1 selects the Am2 button inside the selUOM group.
    EXPECT_TRUE(Radio(*Find<QGroupBox>(*view, "selUOM"), "Am2")->isChecked());
    // ovenDiagnostics false hides the oven button, and under the default settings the locate
    // button is hidden too.
    EXPECT_TRUE(Find<QPushButton>(*view, "btnOvenDiag")->isHidden());
    EXPECT_TRUE(Find<QPushButton>(*view, "btnLocate")->isHidden());
    // Only four pages appear: the Diagnostic page is absent under the default settings.
    QStringList tabs;
    for (int i = 0; i < view->Tabs()->count(); ++i) tabs << view->Tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Install", "Data File", "Sample", "Advanced"}));
}

TEST_F(ControlCenterViewTest, TheSettingsShowTheDiagnosticPageAndLocate) {
    // The view goes before its models are freed so it never outlives them; the models and then a
    // new view are made again with both settings flags on.
    view.reset();
    FreeModels();
    debugTabVisible = locateVisible = true;
    MakeModels();
    ControlCenterView shown(*controlCenter);
    // The Diagnostic page is added after the four usual ones, at index 4.
    EXPECT_EQ(shown.Tabs()->count(), 5);
    EXPECT_EQ(shown.Tabs()->tabText(4), "Diagnostic");
    EXPECT_FALSE(Find<QPushButton>(shown, "btnLocate")->isHidden());
}

TEST_F(ControlCenterViewTest, TheGuardedButtonsActThroughTheModel) {
    struct Case {
        const char* button;
        const char* whenReady;
    };
    // Each button is clicked twice, first with systemReadyState 1 and then with 0, so the boxes
    // must hold exactly the initializing message followed by that button's own message.
    for (const Case c :
         {Case{"btnInstall", "The Configure Wizard is not available in this version."},
          Case{"btnWizer", "The Install/Remove Wizard is not available in this version."},
          Case{"btnFriction", "The Motor Friction Scan is not available in this version."},
          Case{"btnOvenDiag", "Oven Diagnostics is not available in this version."}}) {
        boxes.Clear();
        // The ready state is set before each click because the guard reads it at the moment of the
        // click.
        state.systemReadyState = 1;
        Click(c.button);
        state.systemReadyState = 0;
        Click(c.button);
        EXPECT_EQ(BoxTexts(boxes),
                  (std::vector<std::string>{"Software is initializing, please wait", c.whenReady}))
            << c.button;
    }
}

// The view does not make the measure window itself; it asks the option, and the fixture records
// that request in shown.
TEST_F(ControlCenterViewTest, MeasureAsksTheOptionForTheMeasureWindow) {
    Click("btnMeasure");
    EXPECT_EQ(shown, std::vector<OptionWindow>{OptionWindow::Measure});
}

TEST_F(ControlCenterViewTest, ViewGraphsTheDataFileOrSaysItIsEmpty) {
    // With no current file the click only reports that the file is empty. Once currentFile names a
    // file with a header, the click graphs it and adds no second box, so the count stays at one.
    Click("btnView");
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{"The Measurement Data File is empty."});
    currentFile = (dir / "loop.dat").string();
    WriteFileText(currentFile, "[Header]\r\n");
    Click("btnView");
    EXPECT_EQ(graphs, std::vector<std::string>{currentFile});
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(ControlCenterViewTest, TheUnitsChoiceGoesThroughTheModel) {
    // The click reaches the model as units 1. The model's units are then reset to 0 and the view
    // refreshed, which shows that the buttons follow the model and not the last click.
    Radio(*view, "Am2")->click();
    EXPECT_EQ(selectedUnits, std::vector<int>{1});
    EXPECT_TRUE(Radio(*view, "Am2")->isChecked());
    // The model keeps its units: the view shows them again.
    units = 0;
    view->Refresh();
    EXPECT_TRUE(Radio(*view, "emu")->isChecked());
}

TEST_F(ControlCenterViewTest, HelpNamesTheShownPagesTopic) {
    const std::vector<std::string> topics{
        "Control_Center_Tabs.htm#Install_tab", "Control_Center_Tabs.htm#Data_File_tab",
        "Control_Center_Tabs.htm#Sample_tab", "Control_Center_Tabs.htm#Advanced_tab"};
    // Pages 0 to 3 map in order to the topics. Each Help click leaves a message box child whose
    // text must contain that page's topic, and the box is deleted so the next findChild finds the
    // new one.
    for (int page = 0; page < 4; ++page) {
        view->Tabs()->setCurrentIndex(page);
        Click("btnHelp");
        auto* box = view->findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().contains(QString::fromStdString(topics[page]))) << topics[page];
        delete box;
    }
}

// Browse as the option wires it: the data file choice asks through the
// views' dialogs, and the page shows the new file.
TEST_F(ControlCenterViewTest, BrowseMakesANewFileThroughTheViewsDialogs) {
    // A QtWindowViews without a parent supplies the dialogs, and the model's hooks are pointed at
    // it, so Browse goes through the same file, title and sample dialogs that the option uses.
    QtWindowViews views(nullptr);
    openDialog = [&](const std::string& folder, const std::string& name) {
        return views.ChooseDataFile(folder, name);
    };
    askTitle = [&] { return views.AskDatafileTitle(); };
    askSample = [&](const TSampleDescription& s) { return views.AskSampleProperties(s); };
    // The runner replaces the modal loop. It tells the three dialogs apart by their type or by the
    // edit they hold, fills each one as an operator would, then accepts it and returns its result
    // code.
    views.SetDialogRunner([&](QDialog& d) {
        if (auto* f = dynamic_cast<QFileDialog*>(&d))
            f->selectFile(QString::fromStdString((dir / "run1").string()));
        else if (auto* title = d.findChild<QLineEdit*>("txtTitle"))
            title->setText("Loop at 300 K");
        else
            Find<QLineEdit>(d, "txtSampleMaterial")->setText("Fe");
        d.accept();
        return d.result();
    });
    // The typed name run1 gets its .dat suffix from the file dialog, so the created record, the
    // current file and the shown name all use run1.dat; the record joins the path, title and
    // material with bars.
    Click("btnBrowse");
    const std::string path = (dir / "run1.dat").string();
    EXPECT_EQ(created, std::vector<std::string>{path + " | Loop at 300 K | Fe"});
    EXPECT_EQ(currentFile, path);
    EXPECT_EQ(Text("txtDatafile"), "run1.dat");
    EXPECT_EQ(Text("txtTitle"), "Loop at 300 K");
    EXPECT_EQ(Text("txtSampleMaterial"), "Fe");
    // The title now names the chosen file instead of the placeholder.
    EXPECT_EQ(view->windowTitle(), "VSM [run1.dat]");
}

class CenteringWindowViewTest : public OptionModelsTest {
  protected:
    // Show is called on the centering model before the view member is built over it.
    CenteringWindowViewTest() { centeringWindow->Show(); }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(*view, name); }
    // As the operator types: the edit is modified and says so.
    void Type(const char* name, const QString& text) const {
        QLineEdit* e = Edit(name);
        e->setText(text);
        e->setModified(true);
        emit e->textEdited(text);
    }
    std::vector<std::string> Boxes() const { return BoxTexts(boxes); }

    std::unique_ptr<CenteringWindowView> view =
        std::make_unique<CenteringWindowView>(*centeringWindow);
};

TEST_F(CenteringWindowViewTest, EachMethodSetsTheStartButtonAndTheLocationField) {
    // Home is the method chosen at the start.
    EXPECT_TRUE(Radio(*view, "Home")->isChecked());
    struct Case {
        const char* method;
        const char* start;
        bool location;
    };
    // Each case picks a method and checks the start button's caption and whether the location edit
    // is enabled: Touchdown and Scan Sample take no typed location, while the other three do.
    for (const Case c : {Case{"Touchdown", "Center", false}, Case{"Scan Sample", "Center", false},
                         Case{"Specify Center", "Center", true}, Case{"Move Sample", "Move", true},
                         Case{"Home", "Home", true}}) {
        Radio(*view, c.method)->click();
        EXPECT_EQ(view->StartButton()->text(), c.start) << c.method;
        EXPECT_EQ(Edit("txtLocation")->isEnabled(), c.location) << c.method;
    }
}

TEST_F(CenteringWindowViewTest, StartTakesTheTypedLocation) {
    Radio(*view, "Specify Center")->click();
    // 5 lies below the 12 to 65 mm range, so Start shows the range message and leaves
    // SampleLocation at NO_VALUE; 20.5 lies inside the range and is stored as typed.
    Type("txtLocation", "5");
    view->StartButton()->click();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Invalid Center/Location [12.000 to 65.000 mm]"});
    EXPECT_EQ(run.SampleLocation.load(), NO_VALUE);
    Type("txtLocation", "20.5");
    view->StartButton()->click();
    EXPECT_DOUBLE_EQ(run.SampleLocation.load(), 20.5);
}

TEST_F(CenteringWindowViewTest, AutomaticCenteringTakesTheTypedThresholds) {
    Type("txtdT", "10");
    Type("txtdK", "5");
    Type("txtdH", "1000");
    // Enabling takes the three typed thresholds into the model's Auto settings and sets mode 1.
    Find<QRadioButton>(*view, "btnEnable")->click();
    AutoCentering a = centering.Auto();
    EXPECT_EQ(a.mode, 1);
    EXPECT_EQ(a.timeThreshold, 10);
    EXPECT_EQ(a.temperatureThreshold, 5);
    EXPECT_EQ(a.fieldThreshold, 1000);

    // 2000 minutes is above the 1440 limit. Finishing the edit rejects it with the range message,
    // and the model keeps the 10 it had.
    Type("txtdT", "2000");
    emit Edit("txtdT")->editingFinished();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Invalid Delta Time [0.00 to 1440.00 min]"});
    EXPECT_EQ(centering.Auto().timeThreshold, 10);

    // Disabling sets mode 0.
    Find<QRadioButton>(*view, "btnDisable")->click();
    EXPECT_EQ(centering.Auto().mode, 0);
}

TEST_F(CenteringWindowViewTest, ARefreshKeepsWhatTheOperatorTyped) {
    Radio(*view, "Move Sample")->click();
    Type("txtLocation", "20");
    Type("txtdT", "15");
    // The typed texts survive the refresh because their edits are marked modified, and the
    // location text has already reached the model.
    view->Refresh();  // the option's, after any status line
    EXPECT_EQ(Edit("txtLocation")->text(), "20");
    EXPECT_EQ(Edit("txtdT")->text(), "15");
    EXPECT_EQ(centeringWindow->LocationText(), "20");
    // Taken by the model, the text is the model's again.
    Find<QRadioButton>(*view, "btnEnable")->click();
    EXPECT_EQ(centeringWindow->DeltaTimeText(), "15");
    // Once the model is given new settings, the next refresh replaces the typed delta time with 30
    // and checks the Disable button.
    centeringWindow->ShowAutoCenterSettings(30, 2, 500);
    view->Refresh();
    EXPECT_EQ(Edit("txtdT")->text(), "30");
    EXPECT_TRUE(Find<QRadioButton>(*view, "btnDisable")->isChecked());
}

TEST_F(CenteringWindowViewTest, AClickDuringAnOperationStartsNoSecond) {
    int starts = 0;
    // onBusy is called as the operation starts and ends. On the first start it clicks Start again
    // and picks Touchdown, as the host's messages might during the wait. The counter still rises
    // on every start, so a nested start would show as 2.
    onBusy = [&](bool on) {
        if (!on || ++starts > 1) return;
        // From the host's messages while the operation waits.
        view->StartButton()->click();
        Radio(*view, "Touchdown")->click();
    };
    view->StartButton()->click();
    EXPECT_EQ(starts, 1);
    const auto texts = StatusTexts(recorder);
    // A single Homing motor status line means the nested click started nothing, and the Touchdown
    // click did not change the method in use.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Homing motor"), 1);
    EXPECT_EQ(centeringWindow->MethodChosen(), CenteringWindow::Home);
    EXPECT_TRUE(Radio(*view, "Home")->isChecked());
    view->StartButton()->click();
    EXPECT_EQ(starts, 2) << "free again afterwards";
}

TEST_F(CenteringWindowViewTest, CloseHidesTheWindowAndTellsTheModel) {
    view->show();
    // Close both hides the widget and clears the model's visible flag.
    Find<QPushButton>(*view, "btnClose")->click();
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(centeringWindow->Visible());
}

}  // namespace
}  // namespace vsm::test
