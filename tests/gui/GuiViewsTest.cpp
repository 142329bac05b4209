// The Qt views bound to their models, offscreen: the view shows what the
// model says and its buttons act through the model.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <fstream>

#include "core/RunState.h"
#include "measure/MeasureRunner.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"
#include "tests/gui/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "ui/StatusLine.h"
#include "ui/qt/CurvePlot.h"
#include "ui/qt/MeasureDialogView.h"
#include "ui/qt/QtWindowViews.h"
#include "ui/qt/StatusLineView.h"

// Fontconfig keeps caches it never frees once Qt has loaded fonts.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace vsm::test {
namespace {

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

class MeasureDialogViewTest : public ::testing::Test {
  protected:
    MeasureDialogViewTest() {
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
        MeasureDialogInputs{.run = run,
                            .boxes = boxes,
                            .status = status,
                            .control = control,
                            .calibration =
                                [] {
                                    return MeasureCalibration{.minAmplitude = 0.1,
                                                              .maxAmplitude = 4,
                                                              .minFrequency = 10,
                                                              .maxFrequency = 100,
                                                              .defaultFrequency = 40,
                                                              .preampGain = 100,
                                                              .momentCalFactor = 2};
                                },
                            .wizardVisible = {},
                            .sampleQueueState = {},
                            .sequenceRunning = {},
                            .dataFileCurrent = [] { return true; },
                            .useDefaultDataFile = {},
                            .setAutoCentering = {},
                            .startMeasurement = [this](const MeasureRequest&) { ++starts; }}};
    MeasureDialogView view{model, {"40", "80"}, {"250mV", "25mV"}};
};

TEST_F(MeasureDialogViewTest, StartWithATooLargeAmplitudeShowsTheAdvancedTab) {
    view.findChild<QLineEdit*>("txtAmplitude")->setText("9");
    view.StartButton()->click();
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{"Incorrect Amplitude [0.1 to 4 mm]"});
    EXPECT_EQ(view.findChild<QTabWidget*>()->currentIndex(), 2);
    EXPECT_EQ(view.StartButton()->text(), "Start");
    EXPECT_EQ(starts, 0);
}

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

TEST_F(MeasureDialogViewTest, WindowViewsShowTheOptionsDialogAndFollowItsModel) {
    model.frequencyItems = {"20", "40", "80"};
    QWidget host;
    QtWindowViews views(&host);
    views.ShowMeasureDialog(model);
    ASSERT_NE(views.MeasureView(), nullptr);
    EXPECT_TRUE(views.MeasureView()->isVisible());
    EXPECT_EQ(views.MeasureView()->findChild<QComboBox*>("selFreq")->count(), 3);
    model.ShowRunning();  // a sequence's run, from the thread's message
    views.MeasureDialogChanged();
    EXPECT_EQ(views.MeasureView()->StartButton()->text(), "Stop");
    MeasureDialogView* first = views.MeasureView();
    views.ShowMeasureDialog(model);
    EXPECT_EQ(views.MeasureView(), first);  // made once
}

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

}  // namespace
}  // namespace vsm::test
