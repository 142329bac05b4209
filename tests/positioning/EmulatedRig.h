#pragma once

// The motor module class over the real CANopen master and the emulated motor
// on the virtual bus, with positioning on top, on the virtual clock. The test
// thread takes part in the clock: time moves only while it waits too.

#include <memory>
#include <string>

#include "can/TCAN.h"
#include "can/TMotor.h"
#include "canlib/CanOpenLibrary.h"
#include "canlib/VirtualCanBus.h"
#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"
#include "core/RunState.h"
#include "platform/StatusSink.h"
#include "platform/VirtualClock.h"
#include "positioning/Centering.h"
#include "positioning/CenteringState.h"
#include "positioning/MotorLink.h"
#include "positioning/Positioning.h"
#include "sim/EmulatedMotor.h"
#include "tests/can/TcanInputs.h"
#include "tests/positioning/FakeController.h"
#include "tests/positioning/PositioningFixture.h"

namespace vsm::test {

struct EmulatedRig {
    explicit EmulatedRig(sim::EmulatedMotorConfig config = {}) : emulated(std::move(config)) {
        emulated.AttachTo(bus);
        motorCal = ExampleMotorCalibration();
        motorCal.MaxVelocity = 100;
        motorCal.MaxAcceleration = 95;
        motorCal.MeasureFrequency = 40;
        motorCal.MeasureAmplitude = 2;
        const sim::InstrumentGeometry& g = emulated.Geometry();
        coilCal.SampleOffset = g.sampleOffsetMm;
        coilCal.CoilCenter = g.coilCentreMm;
        controller.SetReading(100, 300, 1000);
        PositioningInputs in{
            link, motorCal, coilCal, run, centering, status, DelayContext{clock, nullptr, {}}};
        in.controller = &controller;
        in.traceMode = [] { return kTraceTouchdown; };
        in.trace = [this](const std::string& line) { traceLines.push_back(line); };
        positioning = std::make_unique<TPositioning>(in);
        centringFor = std::make_unique<TCentering>(*positioning, centering, run);
        LinkLowerEndMove(motor, *positioning);
    }
    ~EmulatedRig() {
        motor.Finalize(false);
        can.Free();
    }

    // Card open, the motor brought up (its origin at the rod's lowest point).
    int BringUp() {
        if (int r = can.InitComm(); r != 0) return r;
        if (int r = can.SetOperational(); r != 0) return r;
        return motor.Initialize(sd.NodeMOTOR);
    }

    // How far the emulated sample sits from the coil centre (mm).
    double SampleFromCoilCentre() {
        const sim::RodState rod = emulated.Rod();
        return emulated.Geometry().SampleAboveCoilCentreMm(rod.holderHeightMm);
    }

    VirtualClock clock;
    ClockParticipant self{clock, "test"};
    StatusSink status;
    StatusRecorder recorder{status};
    can::VirtualCanBus bus{clock};
    sim::EmulatedMotor emulated;
    can::CanOpenLibrary lib{clock, status, bus.OpenPort()};
    RunState run{.SystemReadyState = 0};
    TSystemData sd;
    TMotorCalibration motorCal;
    TCoilCalibration coilCal;
    TCAN can{TcanInputsOver(lib, clock, status, sd, run)};
    TMotor motor{TMotorInputs{.can = can,
                              .delay = DelayContext{clock, nullptr, {}},
                              .status = status,
                              .systemData = sd,
                              .calibration = motorCal,
                              .simulationFlags = run.SimulationFlags}};
    TMotorPositioning link{motor};
    CenteringState centering;
    FakeController controller;
    std::vector<std::string> traceLines;
    std::unique_ptr<TPositioning> positioning;
    std::unique_ptr<TCentering> centringFor;
};

}  // namespace vsm::test
