#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "canlib/VirtualCanBus.h"
#include "config/calibration/CalibrationRecords.h"
#include "sim/EmulatedDetection.h"
#include "sim/EmulatedMotor.h"
#include "sim/ModuleNode.h"
#include "sim/SampleEnvironment.h"
#include "sim/SampleModel.h"

namespace vsm::host {

// What the emulated detection module measures: the sample, where its field
// and temperature come from, and the instrument's calibration it inverts.
struct DetectionSetup {
    // None: 0 Oe and 300 K.
    const sim::ISampleEnvironment* environment = nullptr;
    sim::SampleDescription sample = sim::DefaultSample();
    // None: the calibration loaders' defaults.
    std::optional<TCalibrationRecords> calibration;
    // The module's firmware flavour (with the crossover or without); none:
    // the motor's, as a matched instrument has it.
    std::optional<bool> crossover;
};

// The virtual bus the host offers: one emulated module node at each default
// module node number (base module 2, VSM 8, motor 10, oven 12); the motor is
// the emulated motor with its rod, the VSM module the emulated detection
// module measuring the sample on that rod, the others plain module nodes
// until their emulators exist. Host thread.
class DefaultCanBus {
  public:
    // `sromFolder`, when given, holds the emulated modules' SROM tables:
    // "vsm.srom" (node 8), "motor.srom" (node 10) and "oven.srom" (node 12).
    explicit DefaultCanBus(Clock& clock, const std::filesystem::path& sromFolder = {},
                           DetectionSetup detection = DetectionSetup());
    ~DefaultCanBus();
    can::VirtualCanBus& Bus() { return bus_; }
    // The emulated motor (node 10): its rod feeds the other emulators.
    sim::EmulatedMotor& Motor() { return *motor_; }
    // The emulated detection module (node 8).
    sim::EmulatedDetection& Detection() { return *detection_; }

  private:
    can::VirtualCanBus bus_;
    std::vector<std::unique_ptr<sim::ModuleNode>> nodes_;
    sim::EmulatedMotor* motor_ = nullptr;
    sim::EmulatedDetection* detection_ = nullptr;
    sim::FixedSampleEnvironment roomTemperature_;
};

}  // namespace vsm::host

namespace vsm {
class HostRuntime;
namespace host {

// The virtual bus of one host run: SROM tables and calibration of the
// runtime's root, the sample of --sample (or the built-in one), the field and
// temperature of `environment` (none: 0 Oe and 300 K, which must then outlive
// the bus). Throws sim::SampleFileError for a sample file it cannot use.
std::unique_ptr<DefaultCanBus> MakeEmulatedBus(HostRuntime& runtime,
                                               const sim::ISampleEnvironment* environment,
                                               std::optional<bool> detectionCrossover = {});

}  // namespace host
}  // namespace vsm
