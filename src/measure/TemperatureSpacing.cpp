/*
 * Turns a moment-versus-temperature record into its point count and point temperatures.
 * GetNumFields checks the inputs and derives fields on a copy, and writes the copy back only when
 * the count is accepted. GetFieldFromIx and GetFieldList map 1-based indices to temperatures
 * through the layout of MeasureType, and GetIxFromField maps a temperature back to a fractional
 * index.
 */
#include "measure/TemperatureSpacing.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "measure/SpacingChecks.h"
#include "measure/SpacingKeepRatio.h"
#include "measure/SpacingLayouts.h"

namespace vsm {

namespace {

constexpr const char* kWhat = "Moment vs Temperature: ";

}  // namespace

SpacingCount GetNumFields(TemperatureSpacing& spacing) {
    // Working on a copy keeps the caller's record unchanged when any check refuses.
    TemperatureSpacing s = spacing;
    if (auto error = CheckNumber(kWhat, "start temperature", s.StartTempr, " K")) return *error;
    if (auto error = CheckNumber(kWhat, "end temperature", s.EndTempr, " K")) return *error;
    if (auto error = CheckAbove0(kWhat, "sweep rate", s.SweepRate, " K/min")) return *error;
    if (auto error = CheckAbove0(kWhat, "averaging time", s.Duration, " sec")) return *error;

    s.HysEndFieldN = 2;
    s.HysEndFields[0] = s.StartTempr;
    s.HysEndFields[1] = s.EndTempr;
    s.KeepRatio = 100;
    s.HysTimedContraint = false;

    const double range = std::fabs(s.EndTempr - s.StartTempr);
    // Averaging periods in one sweep. For 300 K to 1.9 K at 1 K/min with 1 s averaging: 298.1 /
    // (1/60) / 1 + 1 = 17887.
    const double sweepPeriods = std::fabs(range / (s.SweepRate / 60) / s.Duration) + 1;
    double wanted = 0;
    // A nonzero whole part of MeasureType asks for stepped points, from a count or an increment. A
    // zero whole part is the continuous sweep, which keeps a percentage of the periods.
    if (std::trunc(s.MeasureType) != 0) {
        if (s.CountChecked == 1) {
            if (auto error = CheckAbove0(kWhat, "number of temperatures", s.TemprCount, ""))
                return *error;
            wanted = s.TemprCount;
        } else {
            if (auto error = CheckAbove0(kWhat, "temperature increment", s.TemprIncrement, " K"))
                return *error;
            // For example, a 298.1 K range in 50 K steps gives 6.962, which becomes 7 points after
            // the ceiling below.
            wanted = range / s.TemprIncrement + 1;
        }
    } else {
        const std::optional<double> keep = KeepRatioOfChoice(s.KeepIndex);
        if (!keep) return RefusedKeepIndex(kWhat, s.KeepIndex);
        s.KeepRatio = *keep;
        wanted = s.KeepRatio * sweepPeriods / 100;
    }
    // No mode gets more points than the sweep has periods, and HysTimedContraint records when that
    // cap applied.
    if (sweepPeriods < wanted) {
        s.HysTimedContraint = true;
        wanted = sweepPeriods;
    }
    if (auto error = CheckPointCount(kWhat, "temperatures", wanted)) return *error;
    spacing = s;
    // Rounded up and never below 1, so 6.962 gives 7.
    return Counted(static_cast<int>(std::max(1.0, std::ceil(wanted))));
}

double GetFieldFromIx(const TemperatureSpacing& spacing, int ix, int nk) {
    // One-point runs and point 1 are the start. An unknown layout also gives the start for every
    // point but the last.
    if (nk <= 1 || ix == 1) return spacing.StartTempr;
    if (ix == nk) return spacing.EndTempr;
    const std::optional<SpacingLayout> layout = LayoutOfMeasureType(spacing.MeasureType);
    if (!layout) return spacing.StartTempr;
    return FieldFromIx(*layout, ix, nk, spacing.EndTempr, spacing.StartTempr);
}

double GetIxFromField(const TemperatureSpacing& spacing, double k) {
    const std::optional<SpacingLayout> layout = LayoutOfMeasureType(spacing.MeasureType);
    if (!layout) return 1;
    const double count = spacing.TemprCount;
    // A non-finite count gives 0 points; otherwise the whole part is clamped to -1 ...
    // kMaxSpacingPoints before conversion.
    const int n = std::isfinite(count)
                      ? static_cast<int>(std::clamp(std::trunc(count), -1.0, kMaxSpacingPoints))
                      : 0;
    return IxFromField(*layout, n, spacing.EndTempr, spacing.StartTempr, k);
}

std::vector<double> GetFieldList(const TemperatureSpacing& spacing, int nk) {
    std::vector<double> temperatures;
    if (nk < 1) return temperatures;
    temperatures.reserve(static_cast<std::size_t>(nk));
    for (int ix = 1; ix <= nk; ++ix) temperatures.push_back(GetFieldFromIx(spacing, ix, nk));
    return temperatures;
}

}  // namespace vsm
