#pragma once

// The pieces of the moment computation, each a pure function of its inputs.

#include "config/calibration/CalibrationRecords.h"
#include "core/NoValue.h"
#include "measure/Complex.h"

namespace vsm {

inline bool IsValid(double v) {
    return v != NO_VALUE;
}

// The mean, smaller and larger of the valid ones of two readings; NO_VALUE
// when neither is valid.
double Mean2(double x, double y);
double Min2(double x, double y);
double Max2(double x, double y);

// G * (1 + j f/fc)^(-n): divided n times for n > 0, multiplied |n| times for
// n < 0.
TComplex FirstOrderStage(double G, double fc, int n, double f);

// A pure delay of tau seconds at f: cos(-2 pi tau f) + j sin(-2 pi tau f).
TComplex DelayFactor(double tau, double f);

// -1 for a negative roll, else +1.
inline int RollSign(double roll) {
    return roll < 0 ? -1 : 1;
}

// The coil set's geometry, mm.
struct TCoilGeometry {
    double ID = 0;     // inside diameter r1
    double OD = 0;     // outside diameter r2
    double Width = 0;  // W
    double CC = 0;     // center to center C
};

// Sensitivity of the coil pair to a sample at axial offset x.
double CoilPairSensitivity(double x, const TCoilGeometry& coil);

// The mean sensitivity over a vibration of amplitude a relative to the
// sensitivity at rest, from 128 steps of the angle: 1 for a = 0.
double FittedSignalCorrection(double a, const TCoilGeometry& coil);

// Chebyshev sum of the relative resistivity of the image conductor, x = T/400.
double ConductivityPolynomial(double x);

// Resistivity relative to its 273 K value, with magnetoresistance, for a
// residual resistance ratio RRR, field H (Oe) and temperature T (K).
double Conductivity(double RRR, double H, double T);

// The calibration factors, each at frequency f (Hz).
TComplex AmplitudeCorrectionFactor(const TMotorCalibration& motor, double f);
TComplex CrossoverFactor(const TVsmCalibration& vsm, double f, double vppc);
TComplex PreampFactor(double roll, double delay, double f);
// The range the detection board used: fGain + 0.1 truncated, within
// 0..MaxGain (and within the calibration's arrays).
int GainRangeIndex(double gain, int maxGain);
TComplex BoardFactor(const TVsmCalibration& vsm, int channel, double gain, double f);
TComplex ShrinkageFactor(double shrinkage, double T);
TComplex ImageFactor(const TCoilCalibration& coil, double H, double Tsys, double f);

}  // namespace vsm

namespace vsm {

// The coil set's amplitude correction at amplitude a (mm): the fitted
// geometry when the table is marked "FITTED", else the table (1 when it
// cannot be interpolated). Not const: the table sorts itself on first use.
double SignalCorrection(TCoilCalibration& coil, double a);

}  // namespace vsm
