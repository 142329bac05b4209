#pragma once

#include <array>
#include <complex>
#include <functional>

namespace vsm::sim {

using Phasor = std::complex<double>;

// The instrument's calibration as the option's moment computation uses it, in
// plain numbers (the host fills it from the calibration files).
struct ChainCalibration {
    static constexpr int kRanges = 5;
    static constexpr double kNoRoll = 1e8;  // a stage without roll-off

    // Preamplifier: gain (divided out by the module class), roll-off, delay.
    double preampGain = 1;
    double preampRoll = kNoRoll;
    double preampDelay = 0;
    // Detection board per gain range (relative gains near 1) and as a whole.
    std::array<double, kRanges> rangeGain{1, 1, 1, 1, 1};
    std::array<double, kRanges> rangeRoll{kNoRoll, kNoRoll, kNoRoll, kNoRoll, kNoRoll};
    std::array<double, kRanges> rangeDelay{};
    int maxGain = kRanges - 1;
    double systemGain = 1;
    double systemRoll = kNoRoll;
    double systemDelay = 0;
    // Crossover phase of modules without crossover.
    double xPhaseM = 0;
    double xPhaseB = 0;
    // Coil set.
    double coilDelay = 0;
    double momentCalFactor = 1;
    double shrinkage = 0;
    // Motor: the amplitude correction near resonance.
    double resonance = 0;
    double massArmature = 0;
    double massMagnet = 1;
    // Signal correction at the corrected amplitude (mm); none means 1.
    std::function<double(double amplitudeMm)> signalCorrection;
};

// What the module and the motor report while the block is taken.
struct ChainState {
    Phasor amplitudeMm;         // the motor's amplitude phasor as the option reads it
    double frequencyHz = 0;     // vibration frequency
    double gainRange = 0;       // the gain range index in use
    bool crossover = true;      // the module has the crossover
    double pointsPerCycle = 0;  // waveform points per cycle (no crossover only)
    double sampleTemperatureK = 300;
};

// The amplitude phasor the computation uses for a motor phasor too small to
// trust (mm).
inline const Phasor kNominalAmplitude{0.039836, 0.010352};

// Volts at the coil (the module's channel-1 mean after the preamplifier's gain
// is divided out) that the option's moment chain turns into `moment` (emu)
// in quadrature to the motor phasor and `quadrature` (emu) in phase with it:
// the exact inverse of that chain. Pure.
Phasor CoilVoltsForMoment(double moment, double quadrature, const ChainCalibration& cal,
                          const ChainState& state);

// The factor the chain multiplies channel-1 volts with to give the moment
// phasor (emu); CoilVoltsForMoment divides by it.
Phasor VoltsToMomentFactor(const ChainCalibration& cal, const ChainState& state);

// Building blocks of the chain, exposed for the fitted signal correction and
// the tests. First-order stage G * (1 + j f/fc)^-n and delay exp(-j 2 pi tau f).
Phasor Stage(double gain, double cornerHz, int order, double frequencyHz);
Phasor DelayFactor(double delaySeconds, double frequencyHz);

}  // namespace vsm::sim
