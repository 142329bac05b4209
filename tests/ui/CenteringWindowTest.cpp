// The centering window's logic over positioning on a fake rod (bottom at motor
// coordinate 12, sample offset 35 mm, coil centre 30 mm: centre 7 mm).

#include <gtest/gtest.h>

#include "platform/MessageBoxes.h"
#include "tests/positioning/PositioningFixture.h"
#include "ui/CenteringWindow.h"

namespace vsm::test {
namespace {

class CenteringWindowTest : public PositioningTest {
  protected:
    CenteringWindowTest() {
        // Puts the motor's lowest position at 12, the rod bottom given in the file's header, so
        // the location limits and the touchdown centre below are measured from it.
        motorCal.MinPosition = 12;
        // A ready state of 0 lets Start through; 1 is refused as still initializing, as the
        // refusal test shows.
        run.SystemReadyState = 0;
        MakeRod({0, 60}, 10, 12);
        // Each callback only records what the window hands out: centers go to updated,
        // markInteractive bumps interactive, and every busy-cursor switch is appended to cursor in
        // order.
        window = std::make_unique<CenteringWindow>(
            CenteringWindowInputs{.run = run,
                                  .positioning = *positioning,
                                  .centering = centering,
                                  .motorCal = motorCal,
                                  .coilCal = coilCal,
                                  .status = status,
                                  .boxes = boxes,
                                  .updateCenter = [this](double c) { updated.push_back(c); },
                                  .markInteractive = [this] { ++interactive; },
                                  .busyCursor = [this](bool on) { cursor.push_back(on); }});
        window->Show();
    }
    // Gives the texts of all message boxes shown so far, oldest first, so a test can check both
    // which refusals appeared and their order.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes.Boxes()) out.push_back(b.text);
        return out;
    }

    HeadlessMessageBoxes boxes;
    std::vector<double> updated;
    int interactive = 0;
    std::vector<bool> cursor;
    std::unique_ptr<CenteringWindow> window;
};

TEST_F(CenteringWindowTest, OpensOnHomeWithItsDefaults) {
    // A new window starts on Home with location "0.0", automatic centering unchecked and a delta
    // time of "0".
    EXPECT_EQ(window->MethodChosen(), CenteringWindow::Home);
    EXPECT_EQ(window->StartCaption(), "Home");
    EXPECT_EQ(window->LocationText(), "0.0");
    EXPECT_FALSE(window->AutoEnabled());
    EXPECT_EQ(window->DeltaTimeText(), "0");
}

TEST_F(CenteringWindowTest, EachMethodSetsTheButtonAndTheLocationField) {
    struct Expected {
        int method;
        const char* caption;
        bool location;
    };
    // Only methods 3, 4 and 5 enable the location field; methods 1 to 3 share the "Center"
    // caption. MethodText is streamed so a failure names the method.
    for (const Expected e :
         {Expected{1, "Center", false}, Expected{2, "Center", false}, Expected{3, "Center", true},
          Expected{4, "Move", true}, Expected{5, "Home", true}}) {
        window->ChooseMethod(e.method);
        EXPECT_EQ(window->StartCaption(), e.caption) << CenteringWindow::MethodText(e.method);
        EXPECT_EQ(window->LocationEnabled(), e.location) << CenteringWindow::MethodText(e.method);
    }
}

TEST_F(CenteringWindowTest, RefusesWhileNotReadyOrMeasuring) {
    window->ChooseMethod(CenteringWindow::Touchdown);
    run.SystemReadyState = 1;
    // Both attempts must be refused before anything moves, so the rod's write count stays 0. The
    // boxes show the initializing refusal first, then the measuring one.
    window->Start();
    run.SystemReadyState = 0;
    run.MeasuringState = 1;
    window->Start();
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Software is initializing, please wait",
                                        "Unable to Start Locate, A Measurement is Running"}));
    EXPECT_EQ(rod->WriteCount(), 0u);
}

TEST_F(CenteringWindowTest, TouchdownCentersTheSample) {
    window->ChooseMethod(CenteringWindow::Touchdown);
    window->Start();
    // The expected 7 mm is the centre the file's header gives for this rod.
    EXPECT_NEAR(run.SampleLocation.load(), 7, 1e-9);
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_TRUE(HasStatus(StatusLevel::Info, "Centering sample by Touchdown"));
    EXPECT_EQ(interactive, 1);
    // The busy cursor is switched on and then off exactly once around the touchdown.
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
}

TEST_F(CenteringWindowTest, TouchdownWithoutSampleOffsetIsDisabled) {
    // Without a sample offset, touchdown is refused with an info status: the rod is not written
    // and no center is sent out.
    coilCal.SampleOffset = NO_VALUE;
    window->ChooseMethod(CenteringWindow::Touchdown);
    window->Start();
    EXPECT_TRUE(HasStatus(StatusLevel::Info, "Touchdowns are disabled"));
    EXPECT_EQ(rod->WriteCount(), 0u);
    EXPECT_TRUE(updated.empty());
}

TEST_F(CenteringWindowTest, SpecifyCenterWithinTheLimits) {
    window->ChooseMethod(CenteringWindow::SpecifyCenter);
    window->SetLocationText("5");
    window->Start();
    // 5 lies below the lower limit of 12, the motor's MinPosition. The window then shows one box,
    // puts focus back on the location field and leaves SampleLocation at NO_VALUE.
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Invalid Center/Location [12.000 to 65.000 mm]"});
    EXPECT_EQ(window->Focus(), CenteringWindow::Field::Location);
    EXPECT_EQ(run.SampleLocation.load(), NO_VALUE);

    window->SetLocationText("20.5");
    window->Start();
    // An accepted center is only stored and sent through updateCenter. Specifying it moves
    // nothing, so the write count stays 0.
    EXPECT_DOUBLE_EQ(run.SampleLocation.load(), 20.5);
    EXPECT_EQ(updated, std::vector<double>{20.5});
    EXPECT_TRUE(HasStatus(StatusLevel::Info, "Centering sample at 20.50"));
    EXPECT_EQ(rod->WriteCount(), 0u) << "no motion";
}

TEST_F(CenteringWindowTest, MoveSampleGoesThere) {
    window->ChooseMethod(CenteringWindow::MoveSample);
    window->SetLocationText("abc");
    window->Start();
    // Text that doesn't parse as a number is refused with a single box and no move.
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    window->SetLocationText("30");
    window->Start();
    EXPECT_TRUE(HasStatus(StatusLevel::Info, "Moving sample to 30.00"));
    EXPECT_NEAR(rod->Height(), 18, 1e-9);
    // Moving the sample does not set a center: SampleLocation keeps its NO_VALUE.
    EXPECT_EQ(run.SampleLocation.load(), NO_VALUE);
}

// Home is the default method, so Start homes without a ChooseMethod call. Afterwards MaxTravel
// reads 60 and the earlier center of 33 is kept.
TEST_F(CenteringWindowTest, HomeRunsTheQuickTravelAndKeepsTheCenter) {
    run.SampleLocation = 33;
    window->Start();
    EXPECT_TRUE(HasStatus(StatusLevel::Info, "Homing motor"));
    EXPECT_DOUBLE_EQ(motorCal.MaxTravel, 60);
    EXPECT_DOUBLE_EQ(run.SampleLocation.load(), 33);
}

TEST_F(CenteringWindowTest, ScanIsNotAvailable) {
    window->ChooseMethod(CenteringWindow::ScanSample);
    window->Start();
    EXPECT_TRUE(HasStatus(StatusLevel::Warning, "Scan locate is not available"));
    EXPECT_EQ(rod->WriteCount(), 0u);
}

TEST_F(CenteringWindowTest, EnableSelectsTouchdownWithTheThresholds) {
    // The seeded mode 2 and thresholds of 1 must all be replaced: enabling writes mode 1 together
    // with the window's own three texts.
    centering.SetAuto({2, 1, 1, 1});
    window->SetDeltaTemperatureText("5");
    window->ChooseAutoCentering(true);
    // The delta time is typed after enabling and still reaches the thread's settings as 30. The
    // field threshold comes out 0 from the window's text, not the seeded 1.
    window->SetDeltaTimeText("30");
    const AutoCentering a = centering.Auto();
    EXPECT_EQ(a.mode, 1);
    EXPECT_DOUBLE_EQ(a.timeThreshold, 30);
    EXPECT_DOUBLE_EQ(a.temperatureThreshold, 5);
    EXPECT_DOUBLE_EQ(a.fieldThreshold, 0);
    window->ChooseAutoCentering(false);
    EXPECT_EQ(centering.Auto().mode, 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(CenteringWindowTest, ThresholdOutOfRangeIsRefusedAndChangesNothing) {
    struct Bad {
        void (CenteringWindow::*set)(std::string);
        const char* text;
        const char* message;
        CenteringWindow::Field focus;
    };
    // Each case pushes one field just past its range, either above the upper limit or below 0,
    // while the other two stay at "0".
    for (const Bad b :
         {Bad{&CenteringWindow::SetDeltaTimeText, "2000",
              "Invalid Delta Time [0.00 to 1440.00 min]", CenteringWindow::Field::DeltaTime},
          Bad{&CenteringWindow::SetDeltaTemperatureText, "-1",
              "Invalid Delta Temperature [0.00 to 1000.00 K]",
              CenteringWindow::Field::DeltaTemperature},
          Bad{&CenteringWindow::SetDeltaFieldText, "1e7",
              "Invalid Delta Field [0.00 to 1000000.00 Oe]", CenteringWindow::Field::DeltaField}}) {
        // The settings are reseeded with mode 0 and all thresholds 7, and the boxes cleared. A
        // refused enable must then leave mode 0 and time 7 untouched.
        centering.SetAuto({0, 7, 7, 7});
        boxes.Clear();
        window->SetDeltaTimeText("0");
        window->SetDeltaTemperatureText("0");
        window->SetDeltaFieldText("0");
        (window.get()->*b.set)(b.text);
        window->ChooseAutoCentering(true);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{b.message});
        EXPECT_EQ(window->Focus(), b.focus);
        const AutoCentering a = centering.Auto();
        EXPECT_EQ(a.mode, 0) << b.message;
        EXPECT_DOUBLE_EQ(a.timeThreshold, 7);
        // The check box is cleared so the next case starts from an unchecked window.
        window->ChooseAutoCentering(false);
    }
}

TEST_F(CenteringWindowTest, ShowsALocateCommandsSettingsWithDisableChecked) {
    window->ChooseAutoCentering(true);
    centering.SetAuto({1, 10, 0, 0});
    // Showing settings from the thread fills the texts and clears the check box. It does not write
    // back, so the thread keeps mode 1.
    window->ShowAutoCenterSettings(10, 2.5, 0);
    EXPECT_FALSE(window->AutoEnabled());
    EXPECT_EQ(window->DeltaTimeText(), "10");
    EXPECT_EQ(window->DeltaTemperatureText(), "2.5");
    EXPECT_EQ(centering.Auto().mode, 1) << "the thread's settings stay";
}

}  // namespace
}  // namespace vsm::test
