#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <utility>

#include "sim/CoilSensitivity.h"
#include "sim/ModuleNode.h"
#include "sim/MomentChainInverse.h"
#include "sim/RodState.h"
#include "sim/SampleEnvironment.h"
#include "sim/SampleModel.h"

namespace vsm::sim {

struct EmulatedDetectionConfig {
    // Node number, SROM tables, emergency texts and injected SDO and PDO
    // faults; the identity strings are the emulator's unless set here.
    ModuleNodeConfig module;
    // The module's flavour: with the crossover (software version "VSM ...")
    // or without ("VSM NO X ..."), like the motor it is paired with.
    bool crossover = true;
    std::string versionNumber = "2.02.00";
    bool fluxJumpObject = true;
    std::uint8_t rawBlockVersion = 1;  // 0x6004/255
    bool syncCableFitted = false;

    ChainCalibration calibration;
    CoilGeometry coil;
    // Height of the coil pair's centre above the chamber bottom, in the rod's
    // frame (mm), and the sample's height above the holder's bottom when the
    // sample description gives none.
    double coilCentreHeightMm = 40.35;
    double defaultSampleOffsetMm = 35;
    // The instrument's own noise: rms moment of a 1 s average (emu).
    double instrumentNoise = 1e-6;
    std::uint32_t noiseSeed = 12345;
    // ADC input range and counts (the detection module's calibration).
    double maxAdcVoltage = 10;
    double midAdcCounts = 32767;
    double maxAdcCounts = 65535;
    // Phase of the motor's position signal against the lock-in reference.
    double motorPhaseDegrees = 14.6;
    // The coil thermometer's resistance at a temperature (ohm); default a
    // platinum-like sensor.
    std::function<double(double temperatureK)> coilResistance;
};

// What the last block held, for tests and the host's inspection.
struct EmulatedBlock {
    int number = 0;
    double moment = 0;          // the sample's true moment (emu)
    double sensitivity = 0;     // relative coil sensitivity at the sample
    double sampleHeightMm = 0;  // above the chamber bottom
    Phasor coilVolts;           // channel 1 at the coil
    Phasor motorMm;             // the motor channel
    double frequencyHz = 0;
    int cycles = 0;
    std::uint8_t status = 0;
};

// The VSM detection module on the virtual bus: a two-channel lock-in on the
// pick-up coils, driven by physics. Every `cycles`/f seconds while it runs it
// forms a block from the sample's moment (sample model, field and
// temperature of the environment), the rod's position, amplitude and
// frequency, the coil pair's sensitivity and the inverse of the option's
// moment chain, adds Gaussian noise, and offers the block by SDO (0x6004/1 with
// the new-block flag 0x6005/1) and, when enabled, as PDOs 1 to 9.
//
//   0x6000/1 run  /2 cycles per block  /3 sync counter  /4 its preset  /5 cable test
//   0x6001/1 0x6002/1  gain factors of channels 1 and 2 (1, 10 ... 10000)
//   0x6004/1 block (61 bytes) /3 ADC extremes /4 cycles of the last block /255 block version
//   0x6005/1 new block   0x6007/1 result PDOs on   0x6008/1 reference Hz /4 source
//   0x6010/1 /2 motor counter resolution   0x6011/1 flux-jump object (optional)
//   0x6020/0 coil thermometer excitation   0x6021/1-5 its limits   0x6040/2 its reading
//   0x6080/1 /2 ADC counts
// The rod source, environment and sample are called under the bus lock.
class EmulatedDetection : public ModuleNode {
  public:
    EmulatedDetection(EmulatedDetectionConfig config, const IRodSource& rod,
                      const ISampleEnvironment& environment, std::unique_ptr<ISampleModel> sample,
                      SampleDescription description);
    ~EmulatedDetection() override;

    // Faults for the next `blocks` blocks: the overload bit set, or PDO 9
    // carrying a signature that does not match PDO 1.
    void InjectOverload(int blocks);
    void InjectBadSignature(int blocks);

    EmulatedBlock LastBlock() const;
    int BlocksMade() const;

    // The software version the flavour gives.
    static std::string SoftwareVersion(bool crossover, const std::string& number);

  protected:
    void OnResetApplication() override;

  private:
    void AddObjects();
    void SetPowerOnValues();
    void ScheduleBlock();
    void MakeBlock(Duration now);
    void StopMidBlock();
    void SendPdos(const std::array<float, 15>& v, std::uint8_t status, std::uint16_t cycles,
                  std::uint16_t count);
    void StartThermometer();
    double SampleHeight(const RodState& rod) const;

    const EmulatedDetectionConfig cfg_;
    const IRodSource& rod_;
    const ISampleEnvironment& environment_;
    std::unique_ptr<ISampleModel> sample_;
    const SampleDescription description_;
    std::mt19937 random_;
    int blockTimer_ = 0;
    int midTimer_ = 0;
    std::optional<std::pair<double, double>> midBlock_;  // field, temperature
    int thermTimer_ = 0;
    int blocks_ = 0;
    int overloads_ = 0;
    int badSignatures_ = 0;
    EmulatedBlock last_;
};

}  // namespace vsm::sim
