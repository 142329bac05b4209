#pragma once

// TVsm over the real CANopen master, the bus manager and the emulated
// detection module on a virtual bus, on the virtual clock: time moves only
// while the test, the library's threads and the module all wait.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "can/TCAN.h"
#include "can/TVsm.h"
#include "canlib/CanOpenLibrary.h"
#include "canlib/VirtualCanBus.h"
#include "config/SystemSettings.h"
#include "core/RunState.h"
#include "host/can/EmulatorCalibration.h"
#include "platform/Delay.h"
#include "platform/StatusSink.h"
#include "platform/VirtualClock.h"
#include "sim/EmulatedDetection.h"
#include "tests/can/TcanInputs.h"

namespace vsm::test {

// The calibration of the example instrument (examples/calibration), as the
// loaders fill the records.
inline TCalibrationRecords ExampleCalibration() {
    TCalibrationRecords cal;
    TVsmCalibration& v = cal.Vsm;
    v.SystemGain = 1.00213;
    v.SystemRoll = 1e8;
    v.SystemDelay = 0.0000031;
    v.Gain = {1.00042, 1.00118, 1.00093, 1.00071, 1.00086};
    v.Delay = {0.0000012, 0.0000014, 0.0000019, 0.0000031, 0.0000058};
    v.Roll.fill(1e8);
    v.MaxGain = 4;
    v.MaxADCVoltage = 10;
    v.MaxADCCounts = 65535;
    v.MidADCCounts = 32767;
    v.XPhaseM = 0.016753;
    v.ThermMaxMicroVolts = 9800;
    v.ThermMinMicroVolts = 8000;
    v.ThermMaxMicroAmps = 480;
    cal.Preamp.Gain = 40.12;
    cal.Preamp.Delay = 0.0000047;
    cal.Preamp.Roll = 1e8;
    cal.Preamp.Gain_ch2 = 1.0031;
    cal.Motor.Resonance = 5.2;
    cal.Motor.MassArmature = 28.4;
    cal.Motor.MassMagnet = 8800;
    cal.Motor.MeasureFrequency = 40;
    TCoilCalibration& c = cal.Coil;
    c.Delay = 0.0000215;
    c.MomentCalFactor = 7346.8;
    c.CoilCenter = 40.35;
    c.SampleOffset = 35;
    c.CoilID = 3.94;
    c.CoilOD = 6.99;
    c.CoilWidth = 1.78;
    c.CoilCC = 8.89;
    c.AmplitudeCorrection.Parse("0,1,0.5,1.0004,1,1.0016,2,1.0066,3,1.0148,4,1.0263,5,1.0411");
    return cal;
}

// A rod that stays where the test puts it.
class StandInRod final : public sim::IRodSource {
  public:
    sim::RodState Rod() const override {
        std::lock_guard lock(mutex_);
        return state_;
    }
    void Set(sim::RodState s) {
        std::lock_guard lock(mutex_);
        state_ = s;
    }

  private:
    mutable std::mutex mutex_;
    sim::RodState state_;
};

class StandInMotor final : public IVsmMotorLink {
  public:
    double CounterResolution() const override { return resolution; }
    int ReadSyncCounter(double& value) override {
        value = syncCounter;
        return syncResult;
    }
    double CachedAmplitudeMm() const override { return amplitude; }
    double CachedFrequencyHz() const override { return frequency; }

    double resolution = 4096;
    double syncCounter = 128;
    int syncResult = 0;
    double amplitude = 2;
    double frequency = 40;
};

// The SDO requests the master sent to node 8, as "R 6000/1" and "W 6000/1".
class SdoLog {
  public:
    void Attach(can::VirtualCanBus& bus, std::uint8_t node) {
        bus.SetFilter([this, node](can::CanFrame& f) {
            if (f.id == 0x600u + node && f.dlc == 8) {
                const std::uint8_t cmd = f.data[0] & 0xE0;
                if (cmd == 0x40 || cmd == 0x20) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%c %04X/%u", cmd == 0x40 ? 'R' : 'W',
                                  f.data[1] | f.data[2] << 8, f.data[3]);
                    std::lock_guard lock(mutex_);
                    requests_.emplace_back(text);
                }
            }
            return true;
        });
    }
    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

// `want` appears in `seen` in this order (other items may come between).
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& seen,
                                          const std::vector<std::string>& want) {
    std::size_t at = 0;
    for (const std::string& s : seen)
        if (at < want.size() && s == want[at]) ++at;
    if (at == want.size()) return ::testing::AssertionSuccess();
    std::string all;
    for (const std::string& s : seen) all += s + ", ";
    return ::testing::AssertionFailure()
           << "missing \"" << want[at] << "\" in order; seen: " << all;
}

// The whole stack for one module; tests that compare modules make several,
// one after the other.
struct VsmRig {
    VsmRig() { sd.TwoAxis = 0; }
    VsmRig(const VsmRig&) = delete;
    VsmRig& operator=(const VsmRig&) = delete;
    ~VsmRig() {
        if (vsm) vsm.reset();
        if (tcan) tcan->Free();
    }

    // The module with `config` (calibration and geometry of the example
    // instrument unless the test set them) and `sample` (none: no sample).
    void AddModule(sim::EmulatedDetectionConfig config, sim::SampleDescription sample) {
        config.module.nodeId = 8;
        node = std::make_unique<sim::EmulatedDetection>(config, rod, environment,
                                                        sim::MakeSampleModel(sample), sample);
        node->AttachTo(bus);
        log.Attach(bus, 8);
    }
    sim::EmulatedDetectionConfig ExampleConfig() { return host::DetectionConfigFrom(cal); }
    static sim::SampleDescription Linear(double chi) {
        sim::SampleDescription s;
        s.model = sim::SampleDescription::Model::Linear;
        s.chi = chi;
        s.noise = 0;
        return s;
    }

    void Open() {
        tcan = std::make_unique<TCAN>(TcanInputsOver(lib, clock, status, sd, run));
        ASSERT_EQ(tcan->InitComm(), 0);
        ASSERT_EQ(tcan->SetOperational(), 0);
        vsm = std::make_unique<TVsm>(TVsmInputs{
            .can = *tcan,
            .library = lib,
            .delay = DelayContext{clock, nullptr, [] { return false; }},
            .systemData = sd,
            .calibration = cal,
            .simulationFlags = run.SimulationFlags,
            .platformKind = Platform::Cryx,
            .motor = motor,
            .field = [this] { return environment.FieldOe(); },
            .temperature = [this] { return environment.TemperatureK(); },
        });
    }
    void Wait(double ms) {
        Delay(DelayContext{clock, nullptr, [] { return false; }}, ms);
    }
    // The rod centred on the coils with the sample's default offset.
    void CentreRod(double amplitudeMm = 2, double frequencyHz = 40) {
        rod.Set({cal.Coil.CoilCenter - cal.Coil.SampleOffset, amplitudeMm, frequencyHz});
    }

    VirtualClock clock;
    ClockParticipant self{clock, "test"};
    StatusSink status;
    StatusRecorder recorder{status};
    can::VirtualCanBus bus{clock};
    StandInRod rod;
    sim::FixedSampleEnvironment environment{1000, 300};
    std::unique_ptr<sim::EmulatedDetection> node;
    SdoLog log;
    can::CanOpenLibrary lib{clock, status, bus.OpenPort()};
    RunState run{.SystemReadyState = 0, .Limits = {}};
    TSystemData sd;
    TCalibrationRecords cal = ExampleCalibration();
    StandInMotor motor;
    std::unique_ptr<TCAN> tcan;
    std::unique_ptr<TVsm> vsm;
};

class TVsmOnVirtualBus : public ::testing::Test, public VsmRig {};

}  // namespace vsm::test
