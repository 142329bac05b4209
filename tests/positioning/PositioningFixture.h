/*
 * Sets up each positioning test. ExampleMotorCalibration gives the motor limits, speeds and
 * currents the tests compute from. PositioningTest owns the clock, status recording, run and
 * centring state, fake controller and fake rod. MakeRod must run before positioning is used: it
 * rebuilds both the rod and the TPositioning over the fixture's own calibration, run and centring
 * objects. Tests may therefore change motorCal or coilCal after MakeRod and read back what
 * positioning wrote there.
 */
#pragma once

// One positioning set-up over a fake rod on the manual clock: the example
// motor's calibration, a coil set with sample offset 35 mm and centre 30 mm.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/calibration/CalibrationRecords.h"
#include "core/RunState.h"
#include "platform/Clock.h"
#include "platform/StatusSink.h"
#include "positioning/CenteringState.h"
#include "positioning/Positioning.h"
#include "tests/positioning/FakeController.h"
#include "tests/positioning/FakeRod.h"

namespace vsm::test {

// Tests rely on these values. MinTravel 30 is the blocked-rod warning threshold, and MaxTravel 66
// caps a move and survives a failed homing. MaxPosition 65 is where referencing puts the top stop.
// MeasureCurrentLimit 4.5 is the limit left after homing.
inline TMotorCalibration ExampleMotorCalibration() {
    TMotorCalibration m;
    m.MinTravel = 30;
    m.MaxTravel = 66;
    m.MinPosition = 0;
    m.MaxPosition = 65;
    m.TouchdownVelocity = 7.5;
    m.TouchdownSlowVelocity = 1.25;
    m.TouchdownAmplitude = 0.1;
    m.TouchdownFrequency = 40;
    m.TouchdownCurrentLimit = 0.5;
    m.HomeVelocity = 30;
    m.HomeAmplitude = 0.1;
    m.HomeFrequency = 40;
    m.HomeCurrentLimit = 0.5;
    m.MoveVelocity = 50;
    m.ScanFrequency = 40;
    m.MeasureCurrentLimit = 4.5;
    return m;
}

class PositioningTest : public ::testing::Test {
  protected:
    PositioningTest() {
        clock.SetAutoAdvance(true);
        motorCal = ExampleMotorCalibration();
        coilCal.SampleOffset = 35;
        coilCal.CoilCenter = 30;
        controller.SetReading(100, 300, 1000);
    }

    // A rod with `geometry` at `height`, whose height 0 is motor coordinate
    // `origin`.
    void MakeRod(FakeRod::Geometry geometry, double height, double origin = 0) {
        rod = std::make_unique<FakeRod>(clock, geometry, height, origin);
        PositioningInputs in{
            *rod, motorCal, coilCal, run, centering, status, DelayContext{clock, nullptr, {}}};
        in.controller = &controller;
        in.traceMode = [this] { return traceMode; };
        in.trace = [this](const std::string& line) { traceLines.push_back(line); };
        in.updateCenter = [this](double c) { shownCenters.push_back(c); };
        positioning = std::make_unique<TPositioning>(in);
    }

    bool HasStatus(int level, const std::string& text) const {
        for (const auto& l : recorder.Lines())
            if (l.level == level && l.text == text) return true;
        return false;
    }
    bool HasErrorLine() const {
        for (const auto& l : recorder.Lines())
            if (l.level == StatusLevel::Error) return true;
        return false;
    }

    ManualClock clock;
    StatusSink status;
    StatusRecorder recorder{status};
    TMotorCalibration motorCal;
    TCoilCalibration coilCal;
    RunState run;
    CenteringState centering;
    FakeController controller;
    int traceMode = 0;
    std::vector<std::string> traceLines;
    std::vector<double> shownCenters;
    // Declared before positioning, so positioning, which uses the rod, is destroyed first.
    std::unique_ptr<FakeRod> rod;
    std::unique_ptr<TPositioning> positioning;
};

}  // namespace vsm::test
