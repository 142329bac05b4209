/*
 * Pure helpers for the moment computation. They cover NO_VALUE-aware mean, min and max of two
 * readings, and complex first-order and delay stages. From these they build the calibration
 * factors for the board gain range, preamp, crossover, motor amplitude, shrinkage and image
 * conductor. A coil sensitivity model and a resistivity model feed the amplitude and image
 * corrections, and SignalCorrection chooses between the fitted geometry and the table.
 */
#include "measure/MomentHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vsm {

double Mean2(double x, double y) {
    if (IsValid(x) && IsValid(y)) return (x + y) / 2;
    if (IsValid(x)) return x;
    return y;
}

double Min2(double x, double y) {
    if (IsValid(x) && IsValid(y)) return std::min(x, y);
    return IsValid(x) ? x : y;
}

double Max2(double x, double y) {
    if (IsValid(x) && IsValid(y)) return std::max(x, y);
    return IsValid(x) ? x : y;
}

// Only one loop runs: n > 0 divides, n < 0 multiplies, and n = 0 returns G unchanged. Example: n =
// 1 with f = fc gives G / (1 + j) = G(0.5 - 0.5j).
TComplex FirstOrderStage(double G, double fc, int n, double f) {
    const TComplex stage{1, f / fc};
    TComplex s{G, 0};
    for (int k = 0; k < n; ++k) s = s / stage;
    for (int k = 0; k > n; --k) s = s * stage;
    return s;
}

TComplex DelayFactor(double tau, double f) {
    return Phasor(-2 * std::numbers::pi * tau * f);
}

namespace {

double Phi(double r, double h) {
    const double s = std::sqrt(r * r + h * h);
    return 0.5 * (std::log(r + s) + h * h / (s * (r + s)));
}

double EdgeTerm(double h, const TCoilGeometry& coil) {
    return Phi(coil.ID, h) - Phi(coil.OD, h);
}

}  // namespace

// Sums edge terms at the outer face (Width + CC)/2 and the inner face (Width - CC)/2 on both sides
// of x. Swapping x for -x swaps the terms within each pair, so the result is even in x.
double CoilPairSensitivity(double x, const TCoilGeometry& coil) {
    const double outer = (coil.Width + coil.CC) / 2;
    const double inner = (coil.Width - coil.CC) / 2;
    return EdgeTerm(outer - x, coil) + EdgeTerm(outer + x, coil) - EdgeTerm(inner + x, coil) -
           EdgeTerm(inner - x, coil);
}

// Averages sensitivity(a sin θ)/sensitivity(0), weighted by cos² θ, over θ = kπ/64 for k = 0..127,
// one full turn. The cos² terms sum to 64, so the factor 2/128 makes a = 0 give exactly 1.
double FittedSignalCorrection(double a, const TCoilGeometry& coil) {
    constexpr int kSteps = 128;
    const double g0 = CoilPairSensitivity(0, coil);
    const double ds = std::sin(std::numbers::pi / 64);
    const double dc = std::cos(std::numbers::pi / 64);
    double s = 0;
    double c = 1;
    double sum = 0;
    for (int k = 0; k < kSteps; ++k) {
        sum += CoilPairSensitivity(a * s, coil) / g0 * c * c;
        // Rotating (sin, cos) by pi/64 each step, as the calibration was made.
        const double next = s * dc + c * ds;
        c = c * dc - s * ds;
        s = next;
    }
    return 2.0 / kSteps * sum;
}

double ConductivityPolynomial(double x) {
    constexpr double kCoeff[] = {18.2768, -30.779, 21.8805, -10.901, 3.65319, -0.6733};
    double tPrev = 1;
    double t = x;
    double sum = kCoeff[0] * tPrev + kCoeff[1] * t;
    for (int n = 2; n < 6; ++n) {
        const double next = 2 * x * t - tPrev;
        tPrev = t;
        t = next;
        sum += kCoeff[n] * t;
    }
    return sum;
}

double Conductivity(double RRR, double H, double T) {
    T = std::min(T, 400.0);
    const double p273 = ConductivityPolynomial(0.6825);
    double w = 0;
    if (T >= 100) {
        w = ConductivityPolynomial(T / 400) / p273;
    } else {
        const double rho0 = 15.53 / RRR;
        const double Tx = 3.917 * std::log10(rho0) + 19.38;
        if (T <= Tx) {
            w = p273 / RRR;
        } else {
            // A rational quadratic Bezier (weight 1.5) joins the residual
            // plateau to the phonon curve.
            const double rho100 = 15.53 * ConductivityPolynomial(0.25);
            // Tm is where the plateau rho0 meets a line of slope 0.06945 per K that passes through
            // rho100 at 100 K; it is the middle control point.
            const double Tm = 100 - (rho100 - rho0) / 0.06945;
            // Setting the curve's temperature, with control points Tx, Tm and 100 and the 1.5
            // weight in the 3t(1-t) term, equal to T gives S t² + U t + V = 0. Its root, clamped
            // to 0..1, is the curve parameter at T.
            const double S = (Tx - T) - 3 * (Tm - T) + (100 - T);
            const double U = -2 * (Tx - T) + 3 * (Tm - T);
            const double V = Tx - T;
            const double disc = std::max(U * U - 4 * S * V, 0.0);
            double t = S == 0 ? 0 : (std::sqrt(disc) - U) / (2 * S);
            t = std::clamp(t, 0.0, 1.0);
            const double b0 = (1 - t) * (1 - t);
            const double b1 = 3 * t * (1 - t);
            const double b2 = t * t;
            const double y = (b0 * rho0 + b1 * rho0 + b2 * rho100) / (b0 + b1 + b2);
            w = y / 15.53 / p273;
        }
    }
    const double X = (std::fabs(H) / 100000) / (w * RRR);
    return (1 + 3.16 * std::pow(X, 1.2)) * w;
}

// c is resonance over drive frequency. Between 0.929 and 1.09 it is held at 0.929, which keeps 1 -
// c² away from zero. Example: m = 0.25 and c = 0.5 give e = -0.333, which is limited to -0.02, so
// the factor is 0.98.
TComplex AmplitudeCorrectionFactor(const TMotorCalibration& motor, double f) {
    double c = motor.Resonance / f;
    if (c > 0.929 && c < 1.09) c = 0.929;
    const double m = motor.MassArmature / (motor.MassArmature + motor.MassMagnet);
    double e = -m / (1 - c * c);
    // Written out so that a NaN stays NaN and is seen downstream.
    if (e < -0.02) e = -0.02;
    if (e > 0.02) e = 0.02;
    return {1 + e, 0};
}

TComplex CrossoverFactor(const TVsmCalibration& vsm, double f, double vppc) {
    if (f <= 0 || vppc <= 0) return {1, 0};
    return Phasor((vsm.XPhaseM * f + vsm.XPhaseB * 128 / vppc) * std::numbers::pi / 180);
}

TComplex PreampFactor(double roll, double delay, double f) {
    return FirstOrderStage(1, std::fabs(roll), RollSign(roll), f) * DelayFactor(delay, f);
}

// Example: a gain of 2.95 gives trunc(3.05) = 3, so a stored value just under an integer still
// selects that range.
int GainRangeIndex(double gain, int maxGain) {
    const int top = std::clamp(maxGain, 0, GainRanges - 1);
    const double g = std::trunc(gain + 0.1);
    if (!(g >= 0)) return 0;  // negative, NO_VALUE or NaN
    if (g >= top) return top;
    return static_cast<int>(g);
}

TComplex BoardFactor(const TVsmCalibration& vsm, int channel, double gain, double f) {
    const auto i = static_cast<std::size_t>(GainRangeIndex(gain, vsm.MaxGain));
    const bool second = channel == 2;
    const double g = second ? vsm.Gain_ch2[i] : vsm.Gain[i];
    const double roll = second ? vsm.Roll_ch2[i] : vsm.Roll[i];
    const double delay = second ? vsm.Delay_ch2[i] : vsm.Delay[i];
    const double sysGain = second ? vsm.SystemGain_ch2 : vsm.SystemGain;
    const double sysRoll = second ? vsm.SystemRoll_ch2 : vsm.SystemRoll;
    const double sysDelay = second ? vsm.SystemDelay_ch2 : vsm.SystemDelay;
    // The per-range delay turns the phase forward, the system delay back.
    return FirstOrderStage(g, std::fabs(roll), RollSign(roll), f) *
           Phasor(2 * std::numbers::pi * f * delay) * FirstOrderStage(sysGain, sysRoll, 1, f) *
           DelayFactor(sysDelay, f);
}

TComplex ShrinkageFactor(double shrinkage, double T) {
    if (shrinkage <= 0) return {1, 0};
    const double alpha = (0.03933 * T + 11.32 - 7.306e-5 * T * T) * 1e-6;
    return {1 / (1 + shrinkage * alpha / 0.35 * (300 - T)), 0};
}

// The resistivity times ImageMean sets two corner frequencies, rho·sqrt(ImageRatio) and
// rho/sqrt(ImageRatio). Both stages are taken at -f: one multiplies by (1 - j f/fc1) and the other
// divides by (1 - j f/fc2).
TComplex ImageFactor(const TCoilCalibration& coil, double H, double Tsys, double f) {
    const double rho = Conductivity(coil.ImageRRR, H, Tsys) * coil.ImageMean;
    const double r = std::sqrt(coil.ImageRatio);
    return FirstOrderStage(1, rho * r, -1, -f) * FirstOrderStage(1, rho / r, 1, -f);
}

}  // namespace vsm

namespace vsm {

double SignalCorrection(TCoilCalibration& coil, double a) {
    if (coil.AmplitudeCorrection.Fitted())
        return FittedSignalCorrection(a, {coil.CoilID, coil.CoilOD, coil.CoilWidth, coil.CoilCC});
    double sc = 1;
    if (coil.AmplitudeCorrection.Interpret(a, sc) < 0) return 1;
    return sc;
}

}  // namespace vsm
