/*
 * Models the option's moment chain as a product of complex factors, so that the coil volts for a
 * wanted moment follow by one division. VoltsToMomentFactor multiplies the board, preamplifier and
 * coil stages, each a Stage gain and roll-off and a phase delay. It then removes the crossover
 * phase, divides by the corrected amplitude and the frequency, and applies the calibration and
 * shrinkage scaling. Divide yields zero instead of dividing by zero, so a zero frequency gives a
 * zero factor and therefore zero volts.
 */
#include "sim/MomentChainInverse.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vsm::sim {
namespace {

constexpr double kPi = std::numbers::pi;

// Zero for a zero divisor, as the option's complex quotient.
Phasor Divide(Phasor a, Phasor b) {
    return std::norm(b) == 0 ? Phasor{} : a / b;
}

int Sign(double v) {
    return v < 0 ? -1 : 1;
}

double AmplitudeCorrection(const ChainCalibration& cal, double frequencyHz) {
    double c = frequencyHz != 0 ? cal.resonance / frequencyHz : 0;
    // Ratios near 1 are pinned to 0.929 so that 1 - c*c stays away from zero at resonance.
    if (c > 0.929 && c < 1.09) c = 0.929;
    const double total = cal.massArmature + cal.massMagnet;
    const double m = total != 0 ? cal.massArmature / total : 0;
    // The correction stays within 0.98 to 1.02; for example, m = 0.5 and c = 0.5 give -0.667,
    // which is clamped to -0.02.
    const double e = std::clamp(-m / (1 - c * c), -0.02, 0.02);
    return 1 + e;
}

}  // namespace

Phasor Stage(double gain, double cornerHz, int order, double frequencyHz) {
    // A zero corner makes the pole infinite, so a positive order drives the stage toward zero.
    const Phasor pole{1, cornerHz != 0 ? frequencyHz / cornerHz : HUGE_VAL};
    Phasor v{gain, 0};
    for (int i = 0; i < std::abs(order); ++i) v = order > 0 ? Divide(v, pole) : v * pole;
    return v;
}

Phasor DelayFactor(double delaySeconds, double frequencyHz) {
    const double phi = -2 * kPi * delaySeconds * frequencyHz;
    return {std::cos(phi), std::sin(phi)};
}

Phasor VoltsToMomentFactor(const ChainCalibration& cal, const ChainState& s) {
    const double f = s.frequencyHz;
    // Amplitudes under 0.04 mm are replaced by kNominalAmplitude before any correction.
    Phasor a = std::abs(s.amplitudeMm) < 0.04 ? kNominalAmplitude : s.amplitudeMm;
    a *= AmplitudeCorrection(cal, f);
    a *= cal.signalCorrection ? cal.signalCorrection(std::abs(a)) : 1.0;

    // Adding 0.1 and truncating rounds near-integers, so 2.95 becomes 3. The top range is maxGain,
    // itself held within 0 to kRanges - 1.
    const int i = std::clamp(static_cast<int>(s.gainRange + 0.1), 0,
                             std::clamp(cal.maxGain, 0, ChainCalibration::kRanges - 1));
    const auto r = static_cast<std::size_t>(i);
    const double turn = 2 * kPi * f * cal.rangeDelay[r];
    const Phasor board =
        Stage(cal.rangeGain[r], std::abs(cal.rangeRoll[r]), Sign(cal.rangeRoll[r]), f) *
        Phasor{std::cos(turn), std::sin(turn)} * Stage(cal.systemGain, cal.systemRoll, 1, f) *
        DelayFactor(cal.systemDelay, f);
    const Phasor preamp = Stage(1, std::abs(cal.preampRoll), Sign(cal.preampRoll), f) *
                          DelayFactor(cal.preampDelay, f);
    Phasor hardware = board * preamp * DelayFactor(cal.coilDelay, f);
    if (!s.crossover && f > 0 && s.pointsPerCycle > 0) {
        // The crossover phase is in degrees, and its offset term is scaled by 128 /
        // pointsPerCycle.
        const double phi = (cal.xPhaseM * f + cal.xPhaseB * 128 / s.pointsPerCycle) * kPi / 180;
        hardware = Divide(hardware, {std::cos(phi), std::sin(phi)});
    }
    Phasor k = Divide(Divide(hardware, a), {f, 0}) * cal.momentCalFactor;

    if (cal.shrinkage > 0) {
        const double t = s.sampleTemperatureK;
        const double alpha = (0.03933 * t + 11.32 - 7.306e-5 * t * t) * 1e-6;
        k /= 1 + cal.shrinkage * alpha / 0.35 * (300 - t);
    }
    return k;
}

Phasor CoilVoltsForMoment(double moment, double quadrature, const ChainCalibration& cal,
                          const ChainState& state) {
    // The computation reads the moment as Im and the quadrature as -Re.
    return Divide(Phasor{-quadrature, moment}, VoltsToMomentFactor(cal, state));
}

}  // namespace vsm::sim
