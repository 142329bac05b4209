// The Qt views bound to their models, offscreen: the view shows what the
// model says and its buttons act through the model.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <array>
#include <fstream>

#include "core/RunState.h"
#include "measure/MeasureRunner.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"
#include "tests/gui/OptionModels.h"
#include "tests/gui/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "ui/StatusLine.h"
#include "ui/qt/CurvePlot.h"
#include "ui/qt/LogWindows.h"
#include "ui/qt/MeasureDialogView.h"
#include "ui/qt/QtWindowViews.h"
#include "ui/qt/StatusLineView.h"

// Fontconfig keeps caches it never frees once Qt has loaded fonts.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    // The pattern makes LeakSanitizer skip any leak whose stack passes through the fontconfig
    // library.
    return "leak:libfontconfig.so\n";
}

namespace vsm::test {
namespace {

// A new StatusLine shows its not-connected caption. Showing code 102 with caption bad turns the
// style red, and after Fade with a large argument the red is gone.
TEST(StatusLineViewTest, ShowsCaptionAndColour) {
    TestApp();
    StatusLine line;
    StatusLineView view(line);
    EXPECT_EQ(view.text(), "VSM Not Connected");
    line.Show(102, "bad", 0, false);
    view.Refresh();
    EXPECT_EQ(view.text(), "bad");
    EXPECT_TRUE(view.styleSheet().contains("red"));
    line.Fade(200000);
    view.Refresh();
    EXPECT_FALSE(view.styleSheet().contains("red"));
}

// Member order matters here: the app comes first, the model is built from the run, boxes, status
// and control declared before it, and WithLists fills both lists before the view's constructor
// reads them.
class MeasureDialogViewTest : public ::testing::Test {
  protected:
    MeasureDialogViewTest() {
        // With ready state 0 and a sample location set, Start reaches the counting callback in the
        // tests that expect a start.
        run.SystemReadyState = 0;
        run.SampleLocation = 5.0;
    }
    QApplication& app = TestApp();  // before the view
    RunState run;
    HeadlessMessageBoxes boxes;
    StatusSink status;
    MeasureControl control;
    int starts = 0;
    MeasureDialog model{
        TestDialogInputs(run, boxes, status, control, [this](const MeasureRequest&) { ++starts; })};
    MeasureDialogView view{WithLists(model)};

    // Static so it can run during member initialisation; it fills the frequency and range lists
    // and returns the same model for the view.
    static MeasureDialog& WithLists(MeasureDialog& m) {
        m.frequencyItems = {"40", "80"};
        m.rangeItems = {"250mV", "25mV"};
        return m;
    }
};

// The model's list grows from two items to four. Refresh rebuilds the combo in the model's order
// and keeps 80 selected even though it moves from index 1 to index 2.
TEST_F(MeasureDialogViewTest, TheListsFollowTheModelsKeepingTheChoice) {
    auto* frequency = view.findChild<QComboBox*>("selFreq");
    model.frequency = "80";
    model.frequencyItems = {"40", "20", "80", "10"};
    view.Refresh();
    ASSERT_EQ(frequency->count(), 4);
    EXPECT_EQ(frequency->itemText(1), "20");
    EXPECT_EQ(frequency->currentText(), "80");
}

// 9 mm is above the 4 mm limit, so the box names the range, the view switches to tab index 2, the
// button stays Start and no start is counted.
TEST_F(MeasureDialogViewTest, StartWithATooLargeAmplitudeShowsTheAdvancedTab) {
    view.findChild<QLineEdit*>("txtAmplitude")->setText("9");
    view.StartButton()->click();
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{"Incorrect Amplitude [0.1 to 4 mm]"});
    EXPECT_EQ(view.findChild<QTabWidget*>()->currentIndex(), 2);
    EXPECT_EQ(view.StartButton()->text(), "Start");
    EXPECT_EQ(starts, 0);
}

// Counts the visible emu labels: two with one axis and four when OnShow reports two axes, because
// the second channel's rows are shown only then.
TEST_F(MeasureDialogViewTest, TheSecondChannelsRowsAndUnitsShowOnlyForTwoAxes) {
    auto shownUnits = [&] {
        int n = 0;
        for (QLabel* l : view.findChildren<QLabel*>())
            if (l->text() == "emu" && !l->isHidden()) ++n;
        return n;
    };
    for (const bool twoAxis : {false, true}) {
        model.OnShow(twoAxis, true);
        view.Refresh();
        EXPECT_EQ(shownUnits(), twoAxis ? 4 : 2) << twoAxis;
    }
}

// The first click starts through the model and locks the amplitude edit. The second sets control's
// CancelRequest and unlocks the edit.
TEST_F(MeasureDialogViewTest, StartAndStopThroughTheModel) {
    view.StartButton()->click();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(view.StartButton()->text(), "Stop");
    EXPECT_FALSE(view.findChild<QLineEdit*>("txtAmplitude")->isEnabled());
    view.StartButton()->click();
    EXPECT_EQ(view.StartButton()->text(), "Start");
    EXPECT_TRUE(control.CancelRequest.load());
    EXPECT_TRUE(view.findChild<QLineEdit*>("txtAmplitude")->isEnabled());
}

// Choosing Single Measurement clears continuous, and the duration, signalled with textEdited,
// reaches the model and survives the refresh.
TEST_F(MeasureDialogViewTest, ARefreshKeepsWhatTheOperatorChanged) {
    for (QRadioButton* r : view.findChildren<QRadioButton*>())
        if (r->text() == "Single Measurement") r->click();
    auto* duration = view.findChild<QLineEdit*>("txtDuration");
    duration->setText("7");
    emit duration->textEdited("7");
    view.Refresh();  // the option's, after any status line
    EXPECT_EQ(duration->text(), "7");
    EXPECT_EQ(model.duration, "7");
    EXPECT_FALSE(model.continuous);
}

// Refresh reads the file again and picks up appended rows: five fixture points, then six after one
// more line is written in binary append mode, so the CRLF stays exactly as written.
TEST(CurvePlotTest, HoldsTheFilesPointsAsTheyArrive) {
    TestApp();
    const auto dir = FreshTestDir("gui");
    std::filesystem::copy_file(std::filesystem::path(VSM_GUI_FIXTURES) / "loop.dat",
                               dir / "loop.dat");
    CurvePlot plot;
    plot.Curve().SetFile(dir / "loop.dat");
    plot.Refresh(1);
    EXPECT_EQ(plot.PointCount(), 5);
    std::ofstream(dir / "loop.dat", std::ios::binary | std::ios::app)
        << ",6,300,3000,0.011,0.0001\r\n";
    plot.Refresh(1);
    EXPECT_EQ(plot.PointCount(), 6);
}

// Every option window the views can show, so Show and View can be swept over all of them.
constexpr std::array kWindows{OptionWindow::ControlCenter, OptionWindow::Measure,
                              OptionWindow::CenterSample,  OptionWindow::StatusLog,
                              OptionWindow::ErrorCount,    OptionWindow::DebugLog};

class WindowViewsTest : public OptionModelsTest {
  protected:
    QWidget host;
    // The views are parented to host, so each view's parentWidget is host even though each view is
    // its own top-level window.
    QtWindowViews views{&host};
};

// View is null until the first Show makes the widget, and showing it again after a hide reuses the
// same one. Showing the centering view also marks its model visible.
TEST_F(WindowViewsTest, EachWindowIsMadeAtItsFirstShowingAsItsOwnTopLevelWindow) {
    views.Open(Models());
    struct Case {
        OptionWindow window;
        const char* title;
    };
    for (const Case c :
         {Case{OptionWindow::ControlCenter, "VSM [No Datafile]"},
          Case{OptionWindow::Measure, "VSM Measurement"},
          Case{OptionWindow::CenterSample, "VSM Center Sample"},
          Case{OptionWindow::StatusLog, "VSM Log"}, Case{OptionWindow::ErrorCount, "Error Count"},
          Case{OptionWindow::DebugLog, "VSM Debug Log"}}) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(views.View(c.window), nullptr);
        views.Show(c.window);
        QWidget* view = views.View(c.window);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisible());
        EXPECT_TRUE(view->isWindow());
        EXPECT_EQ(view->parentWidget(), &host);
        EXPECT_EQ(view->windowTitle(), c.title);
        view->hide();
        views.Show(c.window);
        EXPECT_EQ(views.View(c.window), view) << "made once";
        EXPECT_TRUE(view->isVisible());
    }
    EXPECT_TRUE(centeringWindow->Visible());
}

TEST_F(WindowViewsTest, CloseDeletesEveryViewAndNoneOutlivesItsModel) {
    views.Open(Models());
    // A QPointer becomes null when its widget is deleted, so these pointers show that Close
    // deleted every view.
    std::vector<QPointer<QWidget>> made;
    for (const OptionWindow w : kWindows) {
        views.Show(w);
        made.emplace_back(views.View(w));
    }
    views.Close();
    for (const auto& view : made) EXPECT_TRUE(view.isNull());
    // The option frees its models right after; nothing may reach them.
    FreeModels();
    // With the models freed, neither Changed nor Show may make a view or touch the freed models.
    views.Changed();
    for (const OptionWindow w : kWindows) {
        views.Show(w);
        EXPECT_EQ(views.View(w), nullptr);
    }
    // Any events still queued run while the models are gone, so a view event that reached them
    // would show up in this test.
    QApplication::processEvents();
}

TEST_F(WindowViewsTest, NothingIsShownBeforeOpenNorWithoutAModel) {
    // Before Open, Show and Changed make nothing.
    for (const OptionWindow w : kWindows) views.Show(w);
    views.Changed();
    for (const OptionWindow w : kWindows) EXPECT_EQ(views.View(w), nullptr);

    // Only a control center model and a centering factory that returns null are given, so only the
    // control center view can appear.
    OptionWindowModels some;
    some.controlCenter = controlCenter.get();
    some.centering = []() -> CenteringWindow* { return nullptr; };  // not makeable yet
    views.Open(some);
    for (const OptionWindow w : kWindows) views.Show(w);
    for (const OptionWindow w : kWindows)
        EXPECT_EQ(views.View(w) != nullptr, w == OptionWindow::ControlCenter);
}

TEST_F(WindowViewsTest, TheLogWindowsAppearWhenTheirModelsAsk) {
    views.Open(Models());
    // A message logged with 2 leaves the status log unopened, while one logged with 3 makes
    // Changed create and show it.
    statusLog->TTLogMessage(2, "an error");
    views.Changed();
    EXPECT_EQ(views.StatusLogView(), nullptr);

    statusLog->TTLogMessage(3, "a serious error");
    views.Changed();
    ASSERT_NE(views.StatusLogView(), nullptr);
    EXPECT_TRUE(views.StatusLogView()->isVisible());
    EXPECT_TRUE(views.StatusLogView()->findChild<QPlainTextEdit*>()->toPlainText().endsWith(
        "14.12.2026 10:00:00  a serious error"));
    // Closed by the operator, it stays closed until the log asks again.
    views.StatusLogView()->close();
    // After the operator closes it, Changed alone does not reopen it; only a new message logged
    // with 3 does.
    views.Changed();
    EXPECT_FALSE(views.StatusLogView()->isVisible());
    statusLog->TTLogMessage(3, "another");
    views.Changed();
    EXPECT_TRUE(views.StatusLogView()->isVisible());

    EXPECT_EQ(views.ErrorCountView(), nullptr);
    // An added error makes the error count view appear with a count of 1, and closing that view
    // clears the model's visible flag as well.
    errors->AddError("counted", "10:00:00");
    views.Changed();
    ASSERT_NE(views.ErrorCountView(), nullptr);
    EXPECT_TRUE(views.ErrorCountView()->isVisible());
    EXPECT_EQ(views.ErrorCountView()->findChild<QLabel*>("txtErrorCount")->text(), "1 ");
    views.ErrorCountView()->close();
    EXPECT_FALSE(errors->Visible());
}

TEST_F(WindowViewsTest, ChangedRefreshesTheShownViews) {
    measure->frequencyItems = {"20", "40", "80"};
    views.Open(Models());
    views.Show(OptionWindow::Measure);
    views.Show(OptionWindow::ControlCenter);
    EXPECT_EQ(views.Measure()->findChild<QComboBox*>("selFreq")->count(), 3);

    // These model changes appear in the shown views only after Changed: the measure button reads
    // Stop, and the control center shows the new install text and status line.
    measure->ShowRunning();  // a sequence's run, from the thread's message
    installText = "Vented and sealed";
    statusLine.Show(1, "Temperature not stable", 0, false);
    views.Changed();
    EXPECT_EQ(views.Measure()->StartButton()->text(), "Stop");
    QWidget* center = views.View(OptionWindow::ControlCenter);
    EXPECT_EQ(center->findChild<QPlainTextEdit*>("txtInstall")->toPlainText(), "Vented and sealed");
    EXPECT_EQ(center->findChild<QLabel*>("lblStatus")->text(), "Temperature not stable");
}

TEST_F(WindowViewsTest, TheDebugLogShowsLinesTakenWhileItWasHidden) {
    views.Open(Models());
    views.Show(OptionWindow::DebugLog);
    views.DebugLogView()->close();
    // A line added while the debug log is closed is kept and appears with its time once the log is
    // shown again.
    trace->Add("CMD FIELD?", false);
    views.Changed();
    views.Show(OptionWindow::DebugLog);
    EXPECT_EQ(views.DebugLogView()->findChild<QPlainTextEdit*>()->toPlainText(),
              "10:00:00 CMD FIELD?");
}

TEST_F(WindowViewsTest, TheDatafileTitleOnOkAndNothingOnCancel) {
    // The runner fills in the title and ends the dialog with Accepted or Rejected; only Accepted
    // returns the text, and Rejected gives nullopt.
    for (const int answer : {QDialog::Accepted, QDialog::Rejected}) {
        views.SetDialogRunner([answer](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "VSM Datafile Title");
            d.findChild<QLineEdit*>("txtTitle")->setText("Loop at 300 K");
            d.done(answer);
            return d.result();
        });
        const auto title = views.AskDatafileTitle();
        if (answer == QDialog::Accepted)
            EXPECT_EQ(title, "Loop at 300 K");
        else
            EXPECT_EQ(title, std::nullopt);
    }
}

TEST_F(WindowViewsTest, TheSamplePropertiesReplaceTheSevenTextsOnly) {
    TSampleDescription current;
    current.sTitle = "Loop";
    current.sMaterial = "Ni";
    current.sMass = "1.5";
    current.Offset = 35;
    current.Mass = 1.5;
    struct Edit {
        const char* name;
        const char* text;
        std::string TSampleDescription::*field;
    };
    const std::vector<Edit> edits{{"txtSampleMaterial", "Fe3O4", &TSampleDescription::sMaterial},
                                  {"txtSampleComment", "powder", &TSampleDescription::sComment},
                                  {"txtSampleMass", "12.5", &TSampleDescription::sMass},
                                  {"txtSampleVolume", "3.1", &TSampleDescription::sVolume},
                                  {"txtSampleMW", "231.5", &TSampleDescription::sMolWt},
                                  {"txtSampleSize", "2 mm", &TSampleDescription::sSize},
                                  {"txtSampleShape", "cube", &TSampleDescription::sShape}};
    // The expected value applies the seven edits to a copy of current, so sTitle, Offset and Mass
    // must come back unchanged after an accepted dialog.
    TSampleDescription expected = current;
    for (const Edit& e : edits) expected.*e.field = e.text;

    for (const int answer : {QDialog::Accepted, QDialog::Rejected}) {
        views.SetDialogRunner([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "VSM Sample Properties");
            for (const Edit& e : edits) {
                auto* edit = d.findChild<QLineEdit*>(e.name);
                // Each edit is checked as prefilled from the current description before it is
                // overwritten.
                EXPECT_EQ(edit->text().toStdString(), current.*e.field) << e.name << " prefilled";
                edit->setText(e.text);
            }
            d.done(answer);
            return d.result();
        });
        const auto sample = views.AskSampleProperties(current);
        if (answer == QDialog::Accepted)
            EXPECT_EQ(sample, expected);
        else
            EXPECT_EQ(sample, std::nullopt);
    }
}

TEST_F(WindowViewsTest, TheDataFileDialogTakesAnExistingOrANewFile) {
    WriteFileText(dir / "old.dat", "[Header]\r\n");
    struct Case {
        const char* preset;
        const char* typed;  // null: cancelled
        std::optional<std::string> chosen;
    };
    // The cases cover an existing file typed by name, the preset accepted unchanged, a new name
    // without suffix that the dialog completes to new.dat, and an empty typed name, which cancels
    // and gives nullopt.
    for (const Case& c :
         {Case{"", "old.dat", (dir / "old.dat").string()},
          Case{"old.dat", nullptr, (dir / "old.dat").string()},
          Case{"", "new", (dir / "new.dat").string()}, Case{"old.dat", "", std::nullopt}}) {
        // Names each case in failure output, with a null typed value shown as the preset.
        SCOPED_TRACE(std::string(c.preset) + " / " + (c.typed ? c.typed : "(preset)"));
        views.SetDialogRunner([&](QDialog& d) {
            auto& f = dynamic_cast<QFileDialog&>(d);
            EXPECT_EQ(f.windowTitle(), "VSM Select Data File");
            EXPECT_EQ(f.nameFilters(), QStringList{"Data files (*.dat)"});
            EXPECT_EQ(f.defaultSuffix(), "dat");
            // Save mode without an overwrite prompt lets the same dialog take either an existing
            // file or a new name.
            EXPECT_EQ(f.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_TRUE(f.testOption(QFileDialog::DontConfirmOverwrite));
            EXPECT_EQ(f.directory().absolutePath().toStdString(), dir.string());
            if (c.typed && !*c.typed) {
                d.reject();
            } else {
                if (c.typed) f.selectFile(QString::fromStdString((dir / c.typed).string()));
                d.accept();  // the file dialog's own, which adds the suffix
            }
            return f.result();
        });
        EXPECT_EQ(views.ChooseDataFile(dir.string(), c.preset), c.chosen);
    }
}

}  // namespace
}  // namespace vsm::test
