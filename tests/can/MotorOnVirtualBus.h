#pragma once

// TMotor over the real CANopen master, the virtual bus and the emulated motor,
// on the virtual clock: the library's threads and the test thread take part,
// and time jumps to the next wait's end whenever all of them wait, so the
// module's seconds of waits take no real time and an SDO answer is never
// overtaken by a time-out.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "can/TCAN.h"
#include "can/TMotor.h"
#include "canlib/CanOpenLibrary.h"
#include "canlib/VirtualCanBus.h"
#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"
#include "controller/IControllerChannel.h"
#include "core/RunState.h"
#include "platform/VirtualClock.h"
#include "sim/EmulatedMotor.h"
#include "tests/can/TcanInputs.h"

namespace vsm::test {

// The example motor's calibration (examples/calibration/MOTOR-3305.CFG with
// the settings' follow-error limits), as the loaders leave it.
inline TMotorCalibration ExampleMotorCalibration() {
    TMotorCalibration c;
    c.MinPosition = 0;
    c.MaxPosition = 65;
    c.MinTravel = 30;
    c.MaxTravel = 66;
    c.MaxVelocity = 100;
    c.MaxAcceleration = 95;
    c.TouchdownVelocity = 7.5;
    c.TouchdownSlowVelocity = 1.25;
    c.TouchdownCurrentLimit = 0.5;
    c.HomeCurrentLimit = 0.5;
    c.MeasureFrequency = 40;
    c.MeasureCurrentLimit = 4.5;
    c.Kp = 5.2;
    c.Td = 0.1;
    c.Ti = 0.1655;
    c.Gamma = 0.03;
    c.ILimit = 0.5;
    c.MaxFollowError = 30;
    c.MinFollowError = 2;
    c.EnableFollowError = 2;
    c.CutoffPressure = 0.02;
    c.LowestPressure = 0.00001;
    return c;
}

// One traced transfer and the virtual time it went out.
struct Transfer {
    Duration at;
    std::string line;
};

class MotorOnVirtualBus : public ::testing::Test {
  protected:
    // The emulated motor as `config` makes it; the bus opened.
    void Start(sim::EmulatedMotorConfig config = {}) {
        config.nodeId = 10;
        if (config.srom.empty()) config.srom = sim::EmulatedMotorSrom(config.mechanics.geometry);
        motor = std::make_unique<sim::EmulatedMotor>(config);
        motor->AttachTo(bus);
        library = std::make_unique<can::CanOpenLibrary>(clock, status, bus.OpenPort("master"));
        sd.TraceMode = CanTraceBit::Motor;
        can = std::make_unique<TCAN>(
            TcanInputsOver(*library, clock, status, sd, run, [this](const std::string& line) {
                std::lock_guard lock(traceMutex);
                trace.push_back({clock.Now(), line});
            }));
        ASSERT_EQ(can->InitComm(), 0);
        ASSERT_EQ(can->SetOperational(), 0);
        module = std::make_unique<TMotor>(TMotorInputs{
            .can = *can,
            .delay = {clock, nullptr, {}},
            .status = status,
            .systemData = sd,
            .calibration = cal,
            .simulationFlags = run.SimulationFlags,
            .loadCalibration = [this](const std::vector<std::string>& m,
                                      const std::vector<std::string>&) { sromSeen = m; },
            .measurementStop = &measurementStop,
            .ovenActive = [this] { return ovenActive; },
            .measuringOrScanning = [this] { return measuring; },
            .controller = controller,
        });
    }

    void TearDown() override {
        module.reset();
        if (can) can->Free();
    }

    // The trace lines of the motor's object writes (index 0x6000 and up), in
    // order, with the virtual time each went out.
    std::vector<Transfer> MotorWrites() {
        std::lock_guard lock(traceMutex);
        std::vector<Transfer> writes;
        for (const Transfer& t : trace)
            if (t.line.starts_with("SdoWr:  10 6") || t.line.starts_with("SdoWr:  10 5D"))
                writes.push_back(t);
        return writes;
    }
    void ClearTrace() {
        std::lock_guard lock(traceMutex);
        trace.clear();
    }
    // Waits on the virtual clock, as the option's threads do.
    void Wait(double ms) { Delay(DelayContext{clock, nullptr, {}}, ms); }

    VirtualClock clock;
    ClockParticipant self{clock, "test"};
    StatusSink status;
    StatusRecorder recorder{status};
    can::VirtualCanBus bus{clock};
    std::unique_ptr<sim::EmulatedMotor> motor;
    std::unique_ptr<can::CanOpenLibrary> library;
    RunState run{.SystemReadyState = 0};
    TSystemData sd;
    std::mutex traceMutex;
    std::vector<Transfer> trace;
    std::unique_ptr<TCAN> can;
    TMotorCalibration cal = ExampleMotorCalibration();
    std::atomic<bool> measurementStop{false};
    bool ovenActive = false;
    bool measuring = false;
    std::vector<std::string> sromSeen;
    IControllerChannel* controller = nullptr;
    std::unique_ptr<TMotor> module;
};

}  // namespace vsm::test
