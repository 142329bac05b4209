/*
 * Builds the host's virtual CAN bus, with plain module nodes for the base and oven modules, an
 * emulated motor, and an emulated detection module that measures the sample on the motor's rod,
 * all owned in one vector and attached to the bus in node order. MakeEmulatedBus gathers the
 * detection setup from a HostRuntime (the sample file, the root's calibration and the caller's
 * environment) and points the constructor at the root's emulator folder for SROM tables.
 */
#include "host/can/DefaultCanBus.h"

#include <string>
#include <system_error>

#include "host/HostRuntime.h"
#include "host/can/EmulatorCalibration.h"
#include "host/can/EmulatorFolder.h"
#include "host/cryostat/CryostatRig.h"
#include "sim/EmulatedMotor.h"
#include "sim/SampleModelFile.h"
#include "sim/SromTable.h"

namespace vsm::host {

DefaultCanBus::DefaultCanBus(Clock& clock, const std::filesystem::path& sromFolder,
                             DetectionSetup detection)
    : bus_(clock) {
    struct Default {
        std::uint8_t node;
        const char* name;
        const char* sromFile;
    };
    // A node with no file, an empty folder or a missing file gives empty SROM tables rather than
    // an error; an exists check that fails sets ec and counts as missing.
    auto srom = [&sromFolder](const char* file) {
        std::error_code ec;
        if (file && !sromFolder.empty() && std::filesystem::exists(sromFolder / file, ec))
            return sim::LoadSromTables(sromFolder / file);
        return sim::SromTables{};
    };
    for (const Default d :
         {Default{2, "Base Module", nullptr}, Default{12, "Oven Module", "oven.srom"}}) {
        sim::ModuleNodeConfig c;
        c.nodeId = d.node;
        c.identity.deviceName = d.name;
        c.srom = srom(d.sromFile);
        nodes_.push_back(std::make_unique<sim::ModuleNode>(c));
    }
    sim::EmulatedMotorConfig motor;
    motor.nodeId = 10;
    motor.srom = srom("motor.srom");
    auto emulatedMotor = std::make_unique<sim::EmulatedMotor>(motor);
    // The raw pointer stays valid after the unique_ptr moves into nodes_, because moving a
    // unique_ptr leaves the object in place.
    motor_ = emulatedMotor.get();

    // The detection module pairs with the motor's flavour and sees the sample
    // on the motor's rod.
    sim::EmulatedDetectionConfig vsm = DetectionConfigFrom(
        detection.calibration ? *detection.calibration : DefaultInstrumentCalibration());
    vsm.module.nodeId = 8;
    vsm.module.identity.deviceName = "VSM Module";
    vsm.module.srom = srom("vsm.srom");
    // With no explicit flavour, the detection module gets the crossover flavour exactly when the
    // motor's software version equals kMotorVersionCrossover.
    vsm.crossover =
        detection.crossover.value_or(motor.softwareVersion == sim::kMotorVersionCrossover);
    // These two values come from the motor's geometry and replace the ones DetectionConfigFrom
    // took from the calibration.
    vsm.coilCentreHeightMm = motor.mechanics.geometry.coilCentreMm;
    vsm.defaultSampleOffsetMm = motor.mechanics.geometry.sampleOffsetMm;
    auto emulatedDetection = std::make_unique<sim::EmulatedDetection>(
        vsm, *motor_, detection.environment ? *detection.environment : roomTemperature_,
        sim::MakeSampleModel(detection.sample), detection.sample);
    detection_ = emulatedDetection.get();

    // In node order, as they power up.
    nodes_.insert(nodes_.begin() + 1, std::move(emulatedDetection));
    // After the first insert the nodes run 2, 8, 12; inserting the motor at index 2 gives 2, 8,
    // 10, 12 before any node attaches.
    nodes_.insert(nodes_.begin() + 2, std::move(emulatedMotor));
    for (auto& node : nodes_) node->AttachTo(bus_);
}

// The nodes detach in their own destructors, before the bus goes.
DefaultCanBus::~DefaultCanBus() {
    // roomTemperature_ is declared after nodes_, so it would be destroyed before them; clearing
    // here destroys the nodes first, while the environment handed to the detection node still
    // exists.
    nodes_.clear();
}

std::unique_ptr<DefaultCanBus> MakeEmulatedBus(HostRuntime& runtime,
                                               const sim::ISampleEnvironment* environment,
                                               std::optional<bool> detectionCrossover) {
    DetectionSetup setup;
    setup.environment = environment;
    setup.crossover = detectionCrossover;
    // Without --sample, setup.sample keeps DefaultSample().
    if (runtime.Options().sample)
        setup.sample = sim::LoadSampleDescription(*runtime.Options().sample);
    // This path always fills the calibration, so the constructor's DefaultInstrumentCalibration
    // fallback is not used here.
    setup.calibration = LoadInstrumentCalibration(
        runtime.GetPaths(), PlatformKindOf(runtime.Options().platform), runtime.GetClock());
    return std::make_unique<DefaultCanBus>(
        runtime.GetClock(), runtime.GetPaths().Root() / kEmulatorFolder, std::move(setup));
}

}  // namespace vsm::host
