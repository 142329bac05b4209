/*
 * Maps between the 1-based index of a point and its value, for the point layouts of a sweep
 * between Lo and Hi. A layout is linear, or evenly spaced in the square, square root, reciprocal
 * or logarithm of the value. FieldFromIx gives the value of index ix among n points, and
 * IxFromField gives the fractional index of a value. Both fall back to the linear layout when a
 * layout yields no finite number. A range on one side of zero is interpolated in the scaled
 * magnitude. A range across zero is split by SplitAcrossZero into two sides, each laid out on its
 * own, and is kept linear below 4 points.
 */
#include "measure/SpacingLayouts.h"

#include <algorithm>
#include <cmath>

namespace vsm {

namespace {

bool IsNonLinear(SpacingLayout layout) {
    return layout != SpacingLayout::Linear;
}

bool TakesZeroAsOne(SpacingLayout layout) {
    return layout == SpacingLayout::Reciprocal || layout == SpacingLayout::Log;
}

// The scaled magnitude in which a layout's points are evenly spaced.
double Scaled(SpacingLayout layout, double v) {
    switch (layout) {
        case SpacingLayout::Linear:
            return v;
        case SpacingLayout::Square:
            return v * v;
        case SpacingLayout::Sqrt:
            return std::sqrt(std::fabs(v));
        case SpacingLayout::Reciprocal:
            return 1.0 / std::fabs(v);
        case SpacingLayout::Log:
            return std::log(std::fabs(v));
    }
    return v;
}

// A reciprocal or logarithm has no value at 0: an end at 0 stands for 1 on the side of the
// other end (upward ranges: Lo 0 -> 1, Hi 0 -> -1).
void ReplaceZeroEnds(double& hi, double& lo) {
    if (lo == 0 && hi != 0) lo = hi > 0 ? 1.0 : -1.0;
    if (hi == 0 && lo != 0) hi = lo > 0 ? 1.0 : -1.0;
}

// A range wholly at or below zero is laid out on magnitudes and negated. A range that ends at
// 0 from above stays positive (a temperature run down to 0 K).
bool BelowZero(double hi, double lo) {
    return hi < 0 || (hi == 0 && lo < 0);
}

double OneSidePoint(SpacingLayout layout, double q, double hi, double lo) {
    // The sign is decided from the given ends, before the zero ends are replaced.
    const bool negate = BelowZero(hi, lo);
    if (TakesZeroAsOne(layout)) ReplaceZeroEnds(hi, lo);
    double v = 0;
    switch (layout) {
        // Linear interpolates the signed ends directly, so it never reaches the negation.
        case SpacingLayout::Linear:
            return lo + q * (hi - lo);
        case SpacingLayout::Square:
            // For example, Lo 1, Hi 3 and q 0.5 give sqrt(1 + 0.5 * 8) = sqrt(5), about 2.236.
            v = std::sqrt(std::fabs(lo * lo + q * (hi * hi - lo * lo)));
            break;
        case SpacingLayout::Sqrt: {
            const double t =
                std::fabs(Scaled(layout, lo) + q * (Scaled(layout, hi) - Scaled(layout, lo)));
            v = t * t;
            break;
        }
        // For example, Lo 1, Hi 4 and q 0.5 give 1 / (1 + 0.5 * (0.25 - 1)) = 1.6.
        case SpacingLayout::Reciprocal:
            v = 1.0 / (Scaled(layout, lo) + q * (Scaled(layout, hi) - Scaled(layout, lo)));
            break;
        // For example, Lo 1, Hi 100 and q 0.5 give 10.
        case SpacingLayout::Log:
            v = std::exp(Scaled(layout, lo) + q * (Scaled(layout, hi) - Scaled(layout, lo)));
            break;
    }
    return negate ? -v : v;
}

// The inverse of OneSidePoint: 1 plus n - 1 times the fraction of the scaled span that x has
// covered. A zero x is taken as 1 or -1, as the ends are. For example, with Log, Lo 1, Hi 100, n 3
// and x 10, the index is 2. A span of 0 gives 1.
double OneSideIndex(SpacingLayout layout, int n, double hi, double lo, double x) {
    if (TakesZeroAsOne(layout)) {
        ReplaceZeroEnds(hi, lo);
        if (x == 0) x = lo > 0 ? 1.0 : -1.0;
    }
    const double span = Scaled(layout, hi) - Scaled(layout, lo);
    if (span == 0) return 1;
    return 1 + (n - 1) * (Scaled(layout, x) - Scaled(layout, lo)) / span;
}

// A range across zero (Lo < 0 < Hi) has p points on the negative side, from Lo to the inner
// value Vn, and o points on the positive side, from Vp to Hi.
struct Split {
    // o + p = n; vp and vn are the innermost values of the positive and negative sides, with vn at
    // or below 0.
    int o = 0;
    int p = 0;
    double vp = 0;
    double vn = 0;
};

// r weighs the negative side against the positive one, and the positive side gets n / (r + 1)
// points. For example, with Square, Hi 10, Lo -10 and n 11: r is 1, o is 6 and p is 5. Then s =
// 20, vp = sqrt(100 - 5 * 20) = 0 and vn = -sqrt(100 - 4 * 20), about -4.47.
Split SplitAcrossZero(SpacingLayout layout, int n, double hi, double lo, bool forIndex) {
    const double ratio = lo / hi;
    double r = 0;
    switch (layout) {
        case SpacingLayout::Linear:
        case SpacingLayout::Square:
            r = ratio * ratio;
            break;
        case SpacingLayout::Sqrt:
            r = std::sqrt(std::fabs(ratio));
            break;
        case SpacingLayout::Reciprocal:
            r = forIndex ? std::fabs(ratio) : ratio * ratio;
            break;
        case SpacingLayout::Log:
            r = std::log(std::fabs(lo)) / std::log(std::fabs(hi));
            break;
    }
    double o = std::ceil(n / 2.0);  // when the ratio is no number (a logarithm of 1)
    if (std::isfinite(r) && r != -1) {
        // The 1e-11 pushes an exact half upward: n 11 and r 1 give 5.5, which becomes 6 rather
        // than the even 5.
        const double rounded = RoundHalfEven(n / (r + 1) + 1e-11);
        if (std::isfinite(rounded)) o = rounded;
    }
    // Each side keeps at least 2 points, so the side weights below divide by at least 1 when n is
    // 4 or more.
    o = std::min(std::max(o, 2.0), n - 2.0);

    Split split;
    split.o = static_cast<int>(o);
    split.p = n - split.o;
    const double om = split.o - 1;
    const double pm = split.p - 1;
    switch (layout) {
        case SpacingLayout::Linear:
            break;
        case SpacingLayout::Square: {
            const double s = (hi * hi + lo * lo) / (n - 1);
            // Index lookup reflects a negative square to its magnitude, while point placement
            // clamps it to 0, so an inner value ends at zero.
            if (forIndex) {
                split.vp = std::sqrt(std::fabs(hi * hi - om * s));
                split.vn = -std::sqrt(std::fabs(lo * lo - pm * s));
            } else {
                split.vp = std::sqrt(std::max(0.0, hi * hi - om * s));
                split.vn = -std::sqrt(std::max(0.0, lo * lo - pm * s));
            }
            break;
        }
        case SpacingLayout::Sqrt: {
            const double s = (std::sqrt(std::fabs(lo)) + std::sqrt(std::fabs(hi))) / (n - 1);
            // A side whose steps reach past zero ends at zero, as the square layout's sides do.
            const double tp = std::max(0.0, std::sqrt(std::fabs(hi)) - om * s);
            const double tn = std::max(0.0, std::sqrt(std::fabs(lo)) - pm * s);
            split.vp = tp * tp;
            split.vn = -(tn * tn);
            break;
        }
        case SpacingLayout::Reciprocal: {
            // Each side steps its end's reciprocal inward om or pm times, using whichever side's
            // step is larger in size.
            const double s1 = (1 / std::fabs(hi) - 1 / std::sqrt(std::fabs(hi))) / om;
            const double s2 = (1 / std::fabs(lo) - 1 / std::sqrt(std::fabs(lo))) / pm;
            const double s = std::fabs(s2) > std::fabs(s1) ? s2 : s1;
            split.vp = 1 / (1 / std::fabs(hi) - om * s);
            split.vn = -1 / (1 / std::fabs(lo) - pm * s);
            break;
        }
        case SpacingLayout::Log: {
            // The log span log|Lo| + log|Hi| is cut into n - 1 steps taken inward from each end.
            // For example, with Hi 100, Lo -100 and n 4 (o 2, p 2), vp = 100^(1/3), about 4.64,
            // and vn is about -4.64.
            const double s = (std::log(std::fabs(lo)) + std::log(std::fabs(hi))) / (n - 1);
            split.vp = std::exp(std::log(std::fabs(hi)) - om * s);
            split.vn = -std::exp(std::log(std::fabs(lo)) - pm * s);
            break;
        }
    }
    return split;
}

// Lo < 0 < Hi and n >= 4.
double AcrossZeroPoint(SpacingLayout layout, int ix, int n, double hi, double lo) {
    const Split sp = SplitAcrossZero(layout, n, hi, lo, false);
    const bool balancedOdd = n % 2 == 1 && sp.o == (n + 1) / 2;
    if (balancedOdd && 2 * ix == n + 1) {
        // The middle of an odd count: zero for a symmetric range; otherwise the reciprocal and
        // logarithmic layouts still put it at zero, and the square layouts at Vp, so that the
        // values keep rising with the index.
        if (TakesZeroAsOne(layout) || std::fabs(lo) == std::fabs(hi)) return 0;
        return sp.vp;
    }
    // Indices 1 to p lie on the negative side, from Lo to Vn; indices p + 1 to n lie on the
    // positive side, from Vp to Hi.
    if (ix <= sp.p) {
        // w runs from 0 at Lo to 1 at Vn. In the Square example above, ix 3 gives w 0.5 and
        // -sqrt(100 + 0.5 * (20 - 100)) = -sqrt(60), about -7.75.
        const double w = static_cast<double>(ix - 1) / (sp.p - 1);
        switch (layout) {
            case SpacingLayout::Linear:
                break;
            case SpacingLayout::Square:
                return -std::sqrt(std::fabs(lo * lo + w * (sp.vn * sp.vn - lo * lo)));
            case SpacingLayout::Sqrt: {
                const double t = std::fabs(w * (Scaled(layout, sp.vn) - Scaled(layout, lo)) +
                                           Scaled(layout, lo));
                return -(t * t);
            }
            case SpacingLayout::Reciprocal:
                return -1 / (Scaled(layout, lo) + w * (Scaled(layout, sp.vn) - Scaled(layout, lo)));
            case SpacingLayout::Log:
                return -std::exp(std::fabs(w * (Scaled(layout, sp.vn) - Scaled(layout, lo)) +
                                           Scaled(layout, lo)));
        }
        return lo;
    }
    // u runs from 0 at Vp (index p + 1) to 1 at Hi.
    const double u = static_cast<double>(ix - sp.p - 1) / (sp.o - 1);
    switch (layout) {
        case SpacingLayout::Linear:
            break;
        case SpacingLayout::Square:
            return std::sqrt(std::fabs(sp.vp * sp.vp + u * (hi * hi - sp.vp * sp.vp)));
        case SpacingLayout::Sqrt: {
            const double t =
                std::fabs(u * (Scaled(layout, hi) - Scaled(layout, sp.vp)) + Scaled(layout, sp.vp));
            return t * t;
        }
        case SpacingLayout::Reciprocal:
            return 1 / (Scaled(layout, sp.vp) + u * (Scaled(layout, hi) - Scaled(layout, sp.vp)));
        case SpacingLayout::Log:
            return std::exp(std::fabs(u * (Scaled(layout, hi) - Scaled(layout, sp.vp)) +
                                      Scaled(layout, sp.vp)));
    }
    return hi;
}

// Lo < 0 < Hi and n >= 4.
double AcrossZeroIndex(SpacingLayout layout, int n, double hi, double lo, double x) {
    const Split sp = SplitAcrossZero(layout, n, hi, lo, true);
    // Values strictly between Vn and Vp fall in the gap between the sides and are interpolated
    // linearly between indices p and p + 1; the reciprocal and logarithmic layouts round that to a
    // whole index.
    if (sp.vn < x && x < sp.vp) {
        const double ix = sp.p + (x - sp.vn) / (sp.vp - sp.vn);
        return TakesZeroAsOne(layout) ? RoundHalfEven(ix) : ix;
    }
    if (x <= sp.vn) {
        const double span = Scaled(layout, sp.vn) - Scaled(layout, lo);
        if (span == 0) return 1;
        return 1 + (sp.p - 1) * (Scaled(layout, x) - Scaled(layout, lo)) / span;
    }
    const double span = Scaled(layout, hi) - Scaled(layout, sp.vp);
    // A positive side with no span maps to the last index, n.
    if (span == 0) return n;
    return sp.p + 1 + (sp.o - 1) * (Scaled(layout, x) - Scaled(layout, sp.vp)) / span;
}

}  // namespace

// The type is truncated, so 2.9 means Square and -0.5 means Linear. 0 and 1 are both Linear.
// Values that truncate below 0 or to 6 and above give no layout, as do NaN and infinities.
std::optional<SpacingLayout> LayoutOfMeasureType(double measureType) {
    if (!std::isfinite(measureType)) return std::nullopt;
    switch (static_cast<int>(std::clamp(std::trunc(measureType), -1.0, 6.0))) {
        case 0:
        case 1:
            return SpacingLayout::Linear;
        case 2:
            return SpacingLayout::Square;
        case 3:
            return SpacingLayout::Sqrt;
        case 4:
            return SpacingLayout::Reciprocal;
        case 5:
            return SpacingLayout::Log;
        default:
            return std::nullopt;
    }
}

// For example, 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2 (floor -3, rest 0.5, and -3 is odd).
double RoundHalfEven(double x) {
    const double down = std::floor(x);
    const double rest = x - down;
    if (rest < 0.5) return down;
    if (rest > 0.5) return down + 1;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

double FieldFromIx(SpacingLayout layout, int ix, int n, double hi, double lo) {
    // With fewer than 2 points, every index gives Lo.
    if (n < 2) return lo;
    const double q = static_cast<double>(ix - 1) / (n - 1);
    const double linear = lo + q * (hi - lo);
    double v = linear;
    if (IsNonLinear(layout)) {
        // A range falling from a positive Lo to a negative Hi is laid out with both ends negated,
        // and the result is then negated.
        if (lo < 0 && 0 < hi)
            v = n < 4 ? linear : AcrossZeroPoint(layout, ix, n, hi, lo);
        else if (hi < 0 && 0 < lo)
            v = n < 4 ? linear : -AcrossZeroPoint(layout, ix, n, -hi, -lo);
        else
            v = OneSidePoint(layout, q, hi, lo);
    }
    // A non-finite layout value falls back to the linear one, and to Lo when that is not finite
    // either.
    if (std::isfinite(v)) return v;
    return std::isfinite(linear) ? linear : lo;
}

double IxFromField(SpacingLayout layout, int n, double hi, double lo, double x) {
    // Equal ends put every value at index 1, before any division by hi - lo.
    if (hi == lo) return 1;
    const double linear = 1 + (n - 1) * (x - lo) / (hi - lo);
    double ix = linear;
    if (IsNonLinear(layout)) {
        // The falling across-zero range is mirrored here too, with x negated along with the ends.
        if (lo < 0 && 0 < hi)
            ix = n < 4 ? linear : AcrossZeroIndex(layout, n, hi, lo, x);
        else if (hi < 0 && 0 < lo)
            ix = n < 4 ? linear : AcrossZeroIndex(layout, n, -hi, -lo, -x);
        else
            ix = OneSideIndex(layout, n, hi, lo, x);
    }
    if (std::isfinite(ix)) return ix;
    return std::isfinite(linear) ? linear : 1;
}

}  // namespace vsm
