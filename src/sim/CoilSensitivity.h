#pragma once

namespace vsm::sim {

// The pick-up coil pair's geometry (the coil file's properties, mm).
struct CoilGeometry {
    double innerRadius = 3.94;
    double outerRadius = 6.99;
    double width = 1.78;
    double centreToCentre = 8.89;
};

// The coil pair's sensitivity to a dipole at axial offset `x` (mm) from the
// pair's centre; even in x and falling to 0 far from the coils. Pure.
double CoilPairSensitivity(const CoilGeometry& coil, double x);

// The same normalized to 1 at the centre (0 when the centre sees nothing).
double RelativeSensitivity(const CoilGeometry& coil, double x);

// The signal correction of a "FITTED" amplitude calibration: the mean of the
// sensitivity over one vibration of peak amplitude `amplitudeMm`, weighted
// as the lock-in weights it.
double FittedSignalCorrection(const CoilGeometry& coil, double amplitudeMm);

}  // namespace vsm::sim
