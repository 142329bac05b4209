/*
 * Turns a hysteresis field plan into a point count and into a field value for each index.
 * Boundaries 1 to 8 name the loop's corners in repeating groups of four (Ho, HMax, Ho, HMin), so a
 * run from boundary b to c walks up and down a layout of n points between HMin and HMax.
 * GetNumFields checks the plan and fills the end-field list. It also picks n from a count, an
 * increment, the keep ratio or the sweep time, and stores n and Ho's fractional index.
 * GetFieldFromIx depends on those stored values, and both index mappings use the layout picked by
 * MeasureType.
 */
#include "measure/FieldSpacing.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "measure/SpacingChecks.h"
#include "measure/SpacingKeepRatio.h"
#include "measure/SpacingLayouts.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace {

constexpr const char* kWhat = "Moment vs Field: ";

// A boundary number as an integer that any value of the field gives without overflow.
long long BoundaryNumber(double boundary) {
    // A non-finite boundary becomes 0, and any other is truncated and clamped to ±1e9, so the
    // later mod-4 and offset arithmetic cannot overflow.
    if (!std::isfinite(boundary)) return 0;
    return static_cast<long long>(std::clamp(std::trunc(boundary), -1e9, 1e9));
}

int Mod4(long long k) {
    // The result is always 0 to 3, even for negative k: -3 gives ((-3 % 4) + 4) % 4 = 1.
    return static_cast<int>(((k % 4) + 4) % 4);
}

std::optional<SpacingCount> CheckBoundary(const char* name, double boundary) {
    const double k = std::trunc(boundary);
    // Only the integer part is checked, so 8.7 passes as 8, while NaN, infinities and 0.5 are
    // refused.
    if (std::isfinite(k) && k >= 1 && k <= 8) return std::nullopt;
    return Refused(std::string(kWhat) + name + " boundary " + FormatGeneral(boundary) +
                   " is outside 1 to 8");
}

// The number of points a run of boundaries b to c visits (c > b, both 1 to 8): the layout
// points it passes, each turning point once, and Ho (index h moving up from it or down to it,
// g moving down from it or up to it) only where the run starts or ends there.
long long RunCount(long long b, long long c, long long n, long long h, long long g) {
    // Starts 5 to 8 repeat 1 to 4, so b is folded onto 1 to 4 and the span d picks the count; any
    // other span gives 1. For b=1, c=3, n=11, h=6: up from index 6 to 11 is 6 points and back down
    // to 6 is 5 more, so 2n-2h+1 = 11.
    const long long d = c - b;
    switch (b > 4 ? b - 4 : b) {
        case 1:  // Ho up to HMax
            switch (d) {
                case 1:
                    return n - h + 1;
                case 2:
                    return 2 * n - 2 * h + 1;
                case 3:
                    return 2 * n - h;
                case 4:
                    return 2 * n - h + g - 1;
                case 5:
                    return 3 * n - h - 1;
                case 6:
                    return 4 * n - 2 * h - 1;
                case 7:
                    return 4 * n - h - 2;
                default:
                    return 1;
            }
        case 2:  // HMax down to Ho
            switch (d) {
                case 1:
                    return n - h + 1;
                case 2:
                    return n;
                case 3:
                    return n + g - 1;
                case 4:
                    return 2 * n - 1;
                case 5:
                    return 3 * n - h - 1;
                case 6:
                    return 3 * n - 2;
                default:
                    return 1;
            }
        case 3:  // Ho down to HMin
            switch (d) {
                case 1:
                    return g;
                case 2:
                    return 2 * g - 1;
                case 3:
                    return g + n - 1;
                case 4:
                    return g + 2 * n - h - 1;
                case 5:
                    return g + 2 * n - 2;
                default:
                    return 1;
            }
        case 4:  // HMin up to Ho
            switch (d) {
                case 1:
                    return g;
                case 2:
                    return n;
                case 3:
                    return 2 * n - h;
                case 4:
                    return 2 * n - 1;
                default:
                    return 1;
            }
        default:
            return 1;
    }
}

}  // namespace

double BoundaryField(const FieldSpacing& spacing, int boundary) {
    // Mod4 values 1 and 3 are Ho, 2 is HMax, and 0 (boundaries 4 and 8) is HMin.
    switch (Mod4(boundary)) {
        case 1:
        case 3:
            return spacing.HysHo;
        case 2:
            return spacing.HysHMax;
        default:
            return spacing.HysHMin;
    }
}

SpacingCount GetNumFields(FieldSpacing& spacing) {
    // The work is done on a copy that is written back only on success, so a refused plan leaves
    // the caller's spacing unchanged.
    FieldSpacing s = spacing;
    if (auto error = CheckBoundary("start", s.HysStart)) return *error;
    if (auto error = CheckBoundary("end", s.HysEnd)) return *error;
    if (auto error = CheckNumber(kWhat, "minimum field", s.HysHMin, " Oe")) return *error;
    if (auto error = CheckNumber(kWhat, "Ho", s.HysHo, " Oe")) return *error;
    if (auto error = CheckNumber(kWhat, "maximum field", s.HysHMax, " Oe")) return *error;

    const int b = static_cast<int>(s.HysStart);
    const int c = static_cast<int>(s.HysEnd);
    s.HysTimedContraint = false;
    s.HysEndFieldN = 1;
    s.HysEndFields[0] = BoundaryField(s, b);
    if (b == c) {
        spacing = s;
        return Counted(1);
    }
    // A passage through Ho is overwritten by the next boundary: the list holds the turning
    // points and the end field.
    for (int i = b + 1; i <= c; ++i) {
        s.HysEndFields[static_cast<std::size_t>(s.HysEndFieldN)] = BoundaryField(s, i);
        ++s.HysEndFieldN;
        // Each boundary after b is appended, but an Ho that is not the end is overwritten by the
        // next one. For b=1, c=5 the list becomes Ho, HMax, HMin, Ho: the Ho at boundary 3 is
        // replaced by HMin.
        if ((i % 4 == 1 || i % 4 == 3) && i != c) --s.HysEndFieldN;
    }

    const double range = s.HysHMax - s.HysHMin;
    const bool continuous = std::trunc(s.MeasureType) == 0;
    const bool sweep = s.StepMode == 2;
    double sweepPeriods = 0;  // averaging periods of one sweep from HMin to HMax, plus one
    if (continuous || sweep) {
        if (auto error = CheckAbove0(kWhat, "sweep rate", s.SweepRate, " Oe/sec")) return *error;
        if (auto error = CheckAbove0(kWhat, "averaging time", s.Duration, " sec")) return *error;
        // Range 2000 Oe at 10 Oe/sec with 1 sec averaging gives 200 + 1 = 201 periods.
        sweepPeriods = std::fabs(range / s.SweepRate / s.Duration) + 1;
    }
    s.KeepRatio = 100;
    double wanted = 0;
    // Stepped measurements take the point count as given, or range / increment + 1; continuous
    // ones take the keep-ratio percentage of the sweep's periods.
    if (!continuous) {
        if (s.CountChecked == 1) {
            if (auto error = CheckAbove0(kWhat, "number of fields", s.FieldCount, ""))
                return *error;
            wanted = s.FieldCount;
        } else {
            if (auto error = CheckAbove0(kWhat, "field increment", s.FieldIncrement, " Oe"))
                return *error;
            wanted = std::fabs(range / s.FieldIncrement) + 1;
        }
    } else {
        const std::optional<double> keep = KeepRatioOfChoice(s.KeepIndex);
        if (!keep) return RefusedKeepIndex(kWhat, s.KeepIndex);
        s.KeepRatio = *keep;
        wanted = s.KeepRatio * sweepPeriods / 100;
    }
    // In sweep mode the point count is capped at the sweep's averaging periods, and
    // HysTimedContraint records that the cap applied.
    if (sweep && sweepPeriods < wanted) {
        s.HysTimedContraint = true;
        wanted = sweepPeriods;
    }
    if (auto error = CheckPointCount(kWhat, "fields", wanted)) return *error;

    // n is rounded up and is at least 1: 200.2 wanted points give 201.
    const long long n = std::max(1LL, static_cast<long long>(std::ceil(wanted)));
    s.HysQuadCount = static_cast<std::int32_t>(n);
    if (n == 1) {
        spacing = s;
        return Counted(1);
    }
    // Odd boundaries are Ho, so Ho must lie within the range only when the run starts or ends at
    // one; a range with HMin not below HMax skips the check.
    const bool throughHo = b % 2 == 1 || c % 2 == 1;
    if (throughHo && s.HysHMin < s.HysHMax && (s.HysHo < s.HysHMin || s.HysHo > s.HysHMax))
        return Refused(std::string(kWhat) + "Ho " + FormatGeneral(s.HysHo) +
                       " Oe lies outside the field range " + FormatGeneral(s.HysHMin) + " to " +
                       FormatGeneral(s.HysHMax) + " Oe");
    s.HysHoIx = GetIxFromField(s, s.HysHo);
    // Ho's fractional index is passed truncated as h and rounded up as g, and the count is at
    // least 1.
    const long long count = RunCount(b, c, n, TruncIndex(s.HysHoIx, n), CeilIndex(s.HysHoIx, n));
    spacing = s;
    return Counted(static_cast<int>(std::max(1LL, count)));
}

double GetFieldFromIx(const FieldSpacing& spacing, int ix, int nh) {
    const long long b = BoundaryNumber(spacing.HysStart);
    // Index 1 and a single-point run give the start boundary's field, and index nh gives the
    // end's. Interior indices need the HysQuadCount and HysHoIx stored by GetNumFields.
    if (nh <= 1 || ix == 1) return BoundaryField(spacing, Mod4(b));
    if (ix == nh) return BoundaryField(spacing, Mod4(BoundaryNumber(spacing.HysEnd)));
    const long long n = spacing.HysQuadCount;
    if (n < 2) return 0;

    // The run walks the layout up and down from the point where boundary b lies.
    long long offset = 0;
    // The offset puts index 1 where boundary b lies on the walk: going up from Ho at its truncated
    // index, at n for HMax, going down from Ho at its rounded-up index, or at 1 for HMin.
    switch (Mod4(b)) {
        case 1:
            offset = TruncIndex(spacing.HysHoIx, n) - 1;
            break;
        case 2:
            offset = n - 1;
            break;
        case 3:
            offset = 2 * n - CeilIndex(spacing.HysHoIx, n) - 1;
            break;
        default:
            offset = 0;
            break;
    }
    // The walk repeats every 2n-2 steps and is folded into 1 to n. For n=5, b=2 (offset 4) and
    // ix=3: f=7 is within 8, and 7 > 5 folds it to 10-7 = 3.
    const long long period = 2 * n - 2;
    long long f = ix + offset;
    if (f > period) f = (f - 1) % period + 1;
    if (f > n) f = 2 * n - f;

    // Two- and three-point layouts are fixed. Larger ones use the layout picked by MeasureType,
    // and the result is clamped into the field range.
    if (n == 2) return f == 1 ? spacing.HysHMin : spacing.HysHMax;
    if (n == 3) return f == 2 ? spacing.HysHo : f == 1 ? spacing.HysHMin : spacing.HysHMax;
    if (!(spacing.HysHMin < spacing.HysHMax)) return spacing.HysHMax;
    const std::optional<SpacingLayout> layout = LayoutOfMeasureType(spacing.MeasureType);
    if (!layout) return spacing.HysHMax;
    const double h = FieldFromIx(*layout, static_cast<int>(f), static_cast<int>(n), spacing.HysHMax,
                                 spacing.HysHMin);
    return std::clamp(h, spacing.HysHMin, spacing.HysHMax);
}

double GetIxFromField(const FieldSpacing& spacing, double h) {
    const int n = spacing.HysQuadCount;
    if (n < 2) return 1;
    // For n=2 a field other than the two ends maps to 1.5; for n=3 any field other than the ends
    // maps to index 2.
    if (n == 2) return h == spacing.HysHMax ? 2 : h == spacing.HysHMin ? 1 : 1.5;
    if (n == 3) return h == spacing.HysHMax ? 3 : h == spacing.HysHMin ? 1 : 2;
    if (!(spacing.HysHMin < spacing.HysHMax)) return 1;
    const std::optional<SpacingLayout> layout = LayoutOfMeasureType(spacing.MeasureType);
    if (!layout) return 1;
    return IxFromField(*layout, n, spacing.HysHMax, spacing.HysHMin, h);
}

// One field for each run index from 1 to nh; an nh below 1 gives an empty list.
std::vector<double> GetFieldList(const FieldSpacing& spacing, int nh) {
    std::vector<double> fields;
    if (nh < 1) return fields;
    fields.reserve(static_cast<std::size_t>(nh));
    for (int ix = 1; ix <= nh; ++ix) fields.push_back(GetFieldFromIx(spacing, ix, nh));
    return fields;
}

}  // namespace vsm
