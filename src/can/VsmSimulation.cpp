/*
 * Synthesizes a simulated module's result block. A model sample moment is computed from field,
 * field offset and temperature. A complex factor relating coil voltage to moment is built from the
 * motor, board, preamplifier and coil calibration as a product of first-order frequency stages and
 * delay phasors. SimulateVsmBlock calls the other two, divides the moment by that factor and
 * averages it with uniform noise over the requested cycles into I/Q sums and squares.
 */
#include "can/VsmSimulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vsm {
namespace {

using Phasor = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// Returns zero instead of infinity or NaN when b is zero, so a zero hardware factor or zero
// frequency yields a zero phasor.
Phasor Divide(Phasor a, Phasor b) {
    return std::norm(b) == 0 ? Phasor{} : a / b;
}

// Applies |order| factors of 1 + j·f/corner, dividing for a positive order and multiplying for a
// negative one. For example, gain 2, corner 100 Hz, f 100 Hz and order 1 give 2/(1+j) = 1−j.
Phasor Stage(double gain, double corner, int order, double f) {
    const Phasor pole{1, corner != 0 ? f / corner : HUGE_VAL};
    Phasor v{gain, 0};
    for (int i = 0; i < std::abs(order); ++i) v = order > 0 ? Divide(v, pole) : v * pole;
    return v;
}

// Unit phasor lagging by 2π·τ·f; for example, τ 1 ms at 100 Hz lags 0.2π rad.
Phasor Delay(double tau, double f) {
    return std::polar(1.0, -2 * kPi * tau * f);
}

// Zero counts as positive, so a roll of 0 gives order 1.
int Sign(double v) {
    return v < 0 ? -1 : 1;
}

// The coil pair's sensitivity at axial offset x, for a fitted amplitude calibration.
double Sensitivity(const TCoilCalibration& c, double x) {
    auto phi = [](double r, double h) {
        const double s = std::sqrt(r * r + h * h);
        return 0.5 * (std::log(r + s) + h * h / (s * (r + s)));
    };
    const double outer = (c.CoilWidth + c.CoilCC) / 2, inner = (c.CoilWidth - c.CoilCC) / 2;
    return phi(c.CoilID, outer - x) - phi(c.CoilOD, outer - x) + phi(c.CoilID, outer + x) -
           phi(c.CoilOD, outer + x) - phi(c.CoilID, inner + x) + phi(c.CoilOD, inner + x) -
           phi(c.CoilID, inner - x) + phi(c.CoilOD, inner - x);
}

double SignalCorrection(const TCoilCalibration& coil, double a) {
    if (coil.AmplitudeCorrection.Fitted()) {
        const double g0 = Sensitivity(coil, 0);
        if (g0 == 0) return 1;
        double sum = 0;
        // Averages the normalized sensitivity over one period of motion of amplitude a, weighted
        // by cos². Because 2/128 times the sum of cos² over these 128 points is 1, a flat
        // sensitivity returns exactly 1.
        for (int k = 0; k < 128; ++k) {
            const double t = k * kPi / 64;
            sum += Sensitivity(coil, a * std::sin(t)) / g0 * std::cos(t) * std::cos(t);
        }
        return 2.0 / 128 * sum;
    }
    TTableXY table = coil.AmplitudeCorrection;
    double sc = 1;
    return table.Interpret(a, sc) >= 0 ? sc : 1;
}

}  // namespace

double SimulatedSampleMoment(double fieldOe, double fieldOffsetOe, double temperatureK) {
    const double d = fieldOe - fieldOffsetOe;
    if (d == 0) return 0;
    // |d| is floored at 1 Oe to keep the division finite, and t at 0 so the square roots are real.
    // For example, 2500 Oe at 100 K gives about 1.05, carrying the sign of d.
    const double h = std::max(std::abs(d), 1.0);
    const double t = std::max(temperatureK, 0.0);
    const double m = 10 * (std::sqrt(4.84 * h * h + 6250000) - 2500) * 0.1 / (2 * h) *
                     std::sqrt(t) * 1.09 * std::exp(-0.2 * std::sqrt(t));
    return std::copysign(m, d);
}

std::complex<double> VoltsToMoment(const TCalibrationRecords& cal, Phasor amplitudeMm, double f,
                                   double gainRange, double temperatureK) {
    const TVsmCalibration& v = cal.Vsm;
    const TMotorCalibration& m = cal.Motor;
    Phasor a = std::abs(amplitudeMm) < 0.04 ? Phasor{0.039836, 0.010352} : amplitudeMm;
    double c = f != 0 ? m.Resonance / f : 0;
    // Keeps 1 − c² away from zero near resonance; the mass term is then clamped to ±2%.
    if (c > 0.929 && c < 1.09) c = 0.929;
    const double mass = m.MassArmature + m.MassMagnet;
    a *= 1 + std::clamp(-(mass != 0 ? m.MassArmature / mass : 0) / (1 - c * c), -0.02, 0.02);
    a *= SignalCorrection(cal.Coil, std::abs(a));

    // A gainRange of 2.95 becomes 3 after adding 0.1 and truncating, and the index is clamped to
    // 0…min(MaxGain, GainRanges−1).
    const auto i = static_cast<std::size_t>(
        std::clamp(static_cast<int>(gainRange + 0.1), 0, std::clamp(v.MaxGain, 0, GainRanges - 1)));
    const Phasor board = Stage(v.Gain[i], std::abs(v.Roll[i]), Sign(v.Roll[i]), f) *
                         std::polar(1.0, 2 * kPi * f * v.Delay[i]) *
                         Stage(v.SystemGain, v.SystemRoll, 1, f) * Delay(v.SystemDelay, f);
    const Phasor preamp =
        Stage(1, std::abs(cal.Preamp.Roll), Sign(cal.Preamp.Roll), f) * Delay(cal.Preamp.Delay, f);
    Phasor hardware = board * preamp * Delay(cal.Coil.Delay, f);
    Phasor k = Divide(Divide(hardware, a), {f, 0}) * cal.Coil.MomentCalFactor;
    if (cal.Coil.Shrinkage > 0) {
        const double t = temperatureK;
        const double alpha = (0.03933 * t + 11.32 - 7.306e-5 * t * t) * 1e-6;
        // The shrinkage correction vanishes at 300 K.
        k /= 1 + cal.Coil.Shrinkage * alpha / 0.35 * (300 - t);
    }
    return k;
}

VsmSimulatedBlock SimulateVsmBlock(const VsmSimulationInput& in, const TCalibrationRecords& cal,
                                   std::mt19937& random) {
    VsmSimulatedBlock b;
    b.moment = SimulatedSampleMoment(in.fieldOe, in.fieldOffsetOe, in.temperatureK);
    // Raising g to at least 1 keeps the log at or above 0; for example, g 1000 selects gain range
    // 3.
    const double g = std::max(in.gainFactor, 1.0);
    const Phasor motor{in.amplitudeMm, 0};
    const Phasor k =
        VoltsToMoment(cal, motor, in.frequencyHz, std::round(std::log10(g)), in.temperatureK);
    // A still rod induces nothing.
    const Phasor clean = in.amplitudeMm > 0 ? Divide({0, b.moment}, k) : Phasor{};
    // Each component's noise is uniform within ±1% of |clean|, divided by g, and at least one
    // cycle is averaged.
    const double noise = 0.01 / g * std::abs(clean);
    std::uniform_real_distribution<double> uniform(-1, 1);
    const int n = std::max(in.cycles, 1);
    Phasor sum;
    double ii = 0, qq = 0, iq = 0;
    for (int c = 0; c < n; ++c) {
        const Phasor s = clean + Phasor{noise * uniform(random), noise * uniform(random)};
        sum += s;
        ii += s.real() * s.real();
        qq += s.imag() * s.imag();
        iq += s.real() * s.imag();
    }
    b.signal = sum / static_cast<double>(n);
    b.i1sqr = ii / n;
    b.q1sqr = qq / n;
    b.iq1sqr = iq / n;
    b.motor = motor;
    b.imotsqr = in.amplitudeMm * in.amplitudeMm;
    b.adcSignal = std::abs(b.signal) * std::max(cal.Preamp.Gain, 1.0) * g;
    // adcCount stays 0 when MaxADCVoltage is not positive.
    b.adcCount =
        cal.Vsm.MaxADCVoltage > 0 ? b.adcSignal * cal.Vsm.MidADCCounts / cal.Vsm.MaxADCVoltage : 0;
    return b;
}

}  // namespace vsm
