#pragma once

#include <cmath>

namespace vsm {

// A complex number of two doubles: real part R, imaginary part I.
struct TComplex {
    double R = 0;
    double I = 0;

    double Abs() const { return std::sqrt(R * R + I * I); }

    friend TComplex operator+(TComplex a, TComplex b) { return {a.R + b.R, a.I + b.I}; }
    friend TComplex operator-(TComplex a, TComplex b) { return {a.R - b.R, a.I - b.I}; }
    friend TComplex operator*(TComplex a, TComplex b) {
        return {a.R * b.R - a.I * b.I, a.R * b.I + a.I * b.R};
    }
    // A zero divisor gives 0 + 0j: a missing calibration factor must not
    // stop the computation.
    friend TComplex operator/(TComplex a, TComplex b) {
        const double d = b.R * b.R + b.I * b.I;
        if (d == 0) return {0, 0};
        return {(a.R * b.R + a.I * b.I) / d, (a.I * b.R - a.R * b.I) / d};
    }
    friend TComplex operator*(TComplex a, double s) { return {a.R * s, a.I * s}; }
    bool operator==(const TComplex&) const = default;
};

// cos(phi) + j sin(phi).
inline TComplex Phasor(double phi) {
    return {std::cos(phi), std::sin(phi)};
}

}  // namespace vsm
