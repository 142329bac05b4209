#pragma once

#include <complex>
#include <random>

#include "config/calibration/CalibrationRecords.h"

namespace vsm {

// What the module's own simulation takes for one block.
struct VsmSimulationInput {
    double fieldOe = 0;
    double fieldOffsetOe = 0;   // h: the field offset of the simulated sample position
    double temperatureK = 300;  // the controller's temperature
    double amplitudeMm = 0;     // the motor's cached amplitude and frequency
    double frequencyHz = 0;
    double gainFactor = 1;  // 1, 10 ... 10000
    int cycles = 40;
};

// One synthesized block, scaled as the module class stores results: channel 1
// in volts at the coil, the motor channel in mm.
struct VsmSimulatedBlock {
    std::complex<double> signal;
    double i1sqr = 0, q1sqr = 0, iq1sqr = 0;
    std::complex<double> motor;
    double imotsqr = 0, qmotsqr = 0, iqmotsqr = 0;
    double adcSignal = 0, adcCount = 0;
    double moment = 0;  // the formula's moment (emu)
};

// The simulated sample's moment (emu): a soft magnet's curve in the field
// H - h with its temperature dependence.
double SimulatedSampleMoment(double fieldOe, double fieldOffsetOe, double temperatureK);

// The factor the option's moment chain turns channel-1 volts into a moment
// phasor with (emu per volt), from the calibration records; its inverse puts
// a moment where the computation reads it. The computation's crossover
// factor is 1 here: no waveform point count reaches it.
std::complex<double> VoltsToMoment(const TCalibrationRecords& cal, std::complex<double> amplitudeMm,
                                   double frequencyHz, double gainRange, double temperatureK);

// A block of the module's own simulation: the formula's moment as the exact
// inverse of the moment chain, each cycle with uniform noise of relative size
// 0.01 / gain factor, then averaged over the cycles.
VsmSimulatedBlock SimulateVsmBlock(const VsmSimulationInput& in, const TCalibrationRecords& cal,
                                   std::mt19937& random);

}  // namespace vsm
