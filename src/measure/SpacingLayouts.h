#pragma once

#include <optional>

namespace vsm {

// The five scales in which the points of a field or temperature run are evenly spaced.
enum class SpacingLayout { Linear, Square, Sqrt, Reciprocal, Log };

// The layout of a command's `MeasureType` (its integer part): 0 and 1 linear, 2 square,
// 3 square root, 4 reciprocal, 5 logarithmic; nothing for any other value.
std::optional<SpacingLayout> LayoutOfMeasureType(double measureType);

// Nearest integer, ties to the even one (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double x);

// Point ix of N points from Lo (ix = 1) to Hi (ix = N) in a layout. Lo and Hi may lie in either
// order and on either side of zero; a range across zero is split into a negative and a positive
// side that each keep the layout's step. The result is always a finite number: where a layout
// cannot place the point (fewer than two points, fewer than four across zero, a logarithm of
// a range that meets 1) the linear layout places it.
double FieldFromIx(SpacingLayout layout, int ix, int n, double hi, double lo);

// The fractional index of x in the same layout: the inverse of FieldFromIx, with the
// integer rounding near zero that the reciprocal and logarithmic layouts use. Always finite;
// 1 when Lo and Hi coincide.
double IxFromField(SpacingLayout layout, int n, double hi, double lo, double x);

inline double FieldFromIxLinear(int ix, int n, double hi, double lo) {
    return FieldFromIx(SpacingLayout::Linear, ix, n, hi, lo);
}
inline double FieldFromIxSquare(int ix, int n, double hi, double lo) {
    return FieldFromIx(SpacingLayout::Square, ix, n, hi, lo);
}
inline double FieldFromIxSqrt(int ix, int n, double hi, double lo) {
    return FieldFromIx(SpacingLayout::Sqrt, ix, n, hi, lo);
}
inline double FieldFromIxReciprocal(int ix, int n, double hi, double lo) {
    return FieldFromIx(SpacingLayout::Reciprocal, ix, n, hi, lo);
}
inline double FieldFromIxLog(int ix, int n, double hi, double lo) {
    return FieldFromIx(SpacingLayout::Log, ix, n, hi, lo);
}

inline double IxFromFieldLinear(int n, double hi, double lo, double x) {
    return IxFromField(SpacingLayout::Linear, n, hi, lo, x);
}
inline double IxFromFieldSquare(int n, double hi, double lo, double x) {
    return IxFromField(SpacingLayout::Square, n, hi, lo, x);
}
inline double IxFromFieldSqrt(int n, double hi, double lo, double x) {
    return IxFromField(SpacingLayout::Sqrt, n, hi, lo, x);
}
inline double IxFromFieldReciprocal(int n, double hi, double lo, double x) {
    return IxFromField(SpacingLayout::Reciprocal, n, hi, lo, x);
}
inline double IxFromFieldLog(int n, double hi, double lo, double x) {
    return IxFromField(SpacingLayout::Log, n, hi, lo, x);
}

}  // namespace vsm
