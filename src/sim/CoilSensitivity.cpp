/*
 * Models the coil pair's axial response as a signed sum of a closed-form edge term. From that it
 * derives a profile normalized to the centre, and the cos²-weighted mean of that profile over one
 * sinusoidal vibration.
 */
#include "sim/CoilSensitivity.h"

#include <cmath>
#include <numbers>

namespace vsm::sim {
namespace {

double Phi(double r, double h) {
    const double s = std::sqrt(r * r + h * h);
    return 0.5 * (std::log(r + s) + h * h / (s * (r + s)));
}

}  // namespace

double CoilPairSensitivity(const CoilGeometry& c, double x) {
    const double outer = (c.width + c.centreToCentre) / 2;
    const double inner = (c.width - c.centreToCentre) / 2;
    const struct {
        double h;
        int sign;
    } edges[] = {{outer - x, 1}, {outer + x, 1}, {inner + x, -1}, {inner - x, -1}};
    double g = 0;
    for (const auto& e : edges) g += e.sign * (Phi(c.innerRadius, e.h) - Phi(c.outerRadius, e.h));
    return g;
}

double RelativeSensitivity(const CoilGeometry& coil, double x) {
    const double centre = CoilPairSensitivity(coil, 0);
    return centre != 0 ? CoilPairSensitivity(coil, x) / centre : 0;
}

double FittedSignalCorrection(const CoilGeometry& coil, double amplitudeMm) {
    const double g0 = CoilPairSensitivity(coil, 0);
    if (g0 == 0) return 1;
    const double step = std::numbers::pi / 64;
    const double ds = std::sin(step), dc = std::cos(step);
    double s = 0, c = 1, sum = 0;
    for (int k = 0; k < 128; ++k) {
        sum += CoilPairSensitivity(coil, amplitudeMm * s) / g0 * c * c;
        const double ns = s * dc + c * ds;
        c = c * dc - s * ds;
        s = ns;
    }
    // The mean of cos² over a period is 1/2, so a flat profile of 1 gives 64 × 2/128 = 1.
    return 2.0 / 128 * sum;
}

}  // namespace vsm::sim
