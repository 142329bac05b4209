/*
 * Turns a field or temperature hysteresis command into a SweepPlan. The spacing derived from the
 * command gives the point count and list, and SweepModeFor picks stepping, timed or scan
 * recording. The plan then takes its targets, scan values and per-target settings from the command
 * and the spacing. A temperature command is first clamped to the instrument's limits in place, and
 * each plan ends with its parameter traces, end values last.
 */
#include "measure/SweepPlan.h"

#include <algorithm>
#include <cmath>

#include "core/InstrumentLimits.h"
#include "measure/SpacingFromCmd.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace {

std::string Num(double v) {
    return FormatGeneral(v);
}

// The first n of the eight end values, with n held to 0..8: n = 3 gives values[0..2], a negative n
// gives none and n = 12 gives all eight.
std::vector<double> EndValues(std::int32_t n, const std::array<double, 8>& values) {
    const auto count = static_cast<std::size_t>(std::clamp<std::int32_t>(n, 0, 8));
    return {values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count)};
}

void TraceEndValues(std::vector<std::string>& t, std::int32_t n,
                    const std::array<double, 8>& values) {
    t.push_back("HysEndFieldN = " + std::to_string(n));
    const auto list = EndValues(n, values);
    for (std::size_t i = 0; i < list.size(); ++i)
        t.push_back("  HysEndFields[" + std::to_string(i + 1) + "] = " + Num(list[i]));
}

}  // namespace

// Only a StepMode that truncates to 2 sweeps (2.9 does; 1 or NaN steps, mode 3). A sweep is timed
// (1) when the spacing says so or MeasureType truncates to 0, e.g. 0.5; otherwise it records at
// the scan values (2).
std::int32_t SweepModeFor(double stepMode, bool timed, double measureType) {
    if (std::trunc(stepMode) != 2) return 3;
    if (timed || std::trunc(measureType) == 0) return 1;
    return 2;
}

SweepPlanResult PlanFieldSweep(THysteresisFieldCmd& cmd) {
    SweepPlanResult r;
    FieldSpacing spacing;
    const SpacingCount n = DeriveSpacing(cmd, spacing);
    // A spacing error passes up as the result's text, with a default plan.
    if (!n.Ok()) {
        r.Error = n.Error;
        return r;
    }
    SweepPlan& p = r.Plan;
    p.Type = 1;
    p.Mode = SweepModeFor(cmd.StepMode, spacing.HysTimedContraint, cmd.MeasureType);
    // Stepping goes to every point; the sweep modes target only the loop's end values, and mode 2
    // also keeps every point to scan against.
    const auto all = GetFieldList(spacing, n.Count);
    p.Targets = p.Mode == 3 ? all : EndValues(spacing.HysEndFieldN, spacing.HysEndFields);
    if (p.Mode == 2) p.Scan = all;
    // A timed field sweep takes one repetition per target; the other modes repeat each target
    // Repetitions times.
    p.RepsMax = p.Mode == 1 ? 1 : RepetitionsPerPoint(cmd.Repetitions);
    p.KeepRatio = std::trunc(spacing.KeepRatio);
    p.WaitMs = cmd.WaitTime * 1000;
    p.SweepRate = cmd.SweepRate;
    p.Approach = cmd.FieldApproach;
    p.StepMode = cmd.StepMode;
    p.EndMode = cmd.EndMode;
    p.HasFinalField = spacing.HysEndFieldN > 0;
    // The last end value, at most the eighth: HysEndFieldN = 10 takes index 7.
    if (p.HasFinalField)
        p.FinalField =
            spacing.HysEndFields[static_cast<std::size_t>(std::min(spacing.HysEndFieldN, 8) - 1)];
    auto& t = p.ParameterTraces;
    t = {"fHysteresis = " + std::to_string(p.Mode),
         "HysStart = " + Num(cmd.HysStart),
         "HysEnd = " + Num(cmd.HysEnd),
         "HysHMin = " + Num(cmd.HysHMin),
         "HysHo = " + Num(cmd.HysHo),
         "HysHMax = " + Num(cmd.HysHMax),
         "HysQuadCount = " + std::to_string(spacing.HysQuadCount),
         std::string("HysTimedContraint = ") + (spacing.HysTimedContraint ? "1" : "0"),
         "SweepRate = " + Num(cmd.SweepRate),
         "CountChecked = " + Num(cmd.CountChecked),
         "FieldCount = " + Num(cmd.FieldCount),
         "FieldIncrement = " + Num(cmd.FieldIncrement),
         "FieldApproach = " + Num(cmd.FieldApproach),
         "StepMode = " + Num(cmd.StepMode),
         "EndMode = " + Num(cmd.EndMode),
         "WaitTime = " + Num(cmd.WaitTime),
         "Repetitions = " + Num(cmd.Repetitions),
         "KeepIndex = " + Num(cmd.KeepIndex),
         "KeepRatio = " + Num(spacing.KeepRatio)};
    TraceEndValues(t, spacing.HysEndFieldN, spacing.HysEndFields);
    return r;
}

void ClampToLimits(THysteresisTemprCmd& cmd, const InstrumentLimits& limits) {
    const double lowT = limits.LowestTemperature, highT = limits.HighestTemperature;
    const double lowR = limits.LowestTemperatureRate, highR = limits.HighestTemperatureRate;
    // NaN stays NaN, for the spacing to refuse.
    const auto clamp = [](double v, double lo, double hi) {
        // When lo is not below hi the value is left as it is; with limits 2..400, 500 becomes 400
        // and 1 becomes 2.
        return lo < hi ? (v < lo ? lo : v > hi ? hi : v) : v;
    };
    cmd.StartTempr = clamp(cmd.StartTempr, lowT, highT);
    cmd.EndTempr = clamp(cmd.EndTempr, lowT, highT);
    cmd.SweepRate = clamp(cmd.SweepRate, lowR, highR);
}

SweepPlanResult PlanTemperatureSweep(THysteresisTemprCmd& cmd, const InstrumentLimits& limits) {
    // The clamp writes into cmd, so the spacing and the traces see the clamped values.
    ClampToLimits(cmd, limits);

    SweepPlanResult r;
    TemperatureSpacing spacing;
    const SpacingCount n = DeriveSpacing(cmd, spacing);
    if (!n.Ok()) {
        r.Error = n.Error;
        return r;
    }
    SweepPlan& p = r.Plan;
    p.Type = 2;
    p.Mode = SweepModeFor(cmd.StepMode, spacing.HysTimedContraint, cmd.MeasureType);
    const auto all = GetFieldList(spacing, n.Count);
    p.Targets = p.Mode == 3 ? all : EndValues(spacing.HysEndFieldN, spacing.HysEndFields);
    if (p.Mode == 2) p.Scan = all;
    // Unlike the field plan, a timed temperature sweep keeps the command's repetitions, and no end
    // mode or final field is set.
    p.RepsMax = RepetitionsPerPoint(cmd.Repetitions);
    p.KeepRatio = std::trunc(spacing.KeepRatio);
    p.WaitMs = cmd.WaitTime * 1000;
    p.SweepRate = cmd.SweepRate;
    p.Approach = cmd.TemprApproach;
    p.StepMode = cmd.StepMode;
    auto& t = p.ParameterTraces;
    t = {"fHysteresis = " + std::to_string(p.Mode),
         "StartTempr = " + Num(cmd.StartTempr),
         "EndTempr = " + Num(cmd.EndTempr),
         std::string("HysTimedContraint = ") + (spacing.HysTimedContraint ? "1" : "0"),
         "SweepRate = " + Num(cmd.SweepRate),
         "CountChecked = " + Num(cmd.CountChecked),
         "TemprCount = " + Num(cmd.TemprCount),
         "TemprIncrement = " + Num(cmd.TemprIncrement),
         "TemprApproach = " + Num(cmd.TemprApproach),
         "StepMode = " + Num(cmd.StepMode),
         "WaitTime = " + Num(cmd.WaitTime),
         "Repetitions = " + Num(cmd.Repetitions),
         "KeepIndex = " + Num(cmd.KeepIndex),
         "KeepRatio = " + Num(spacing.KeepRatio)};
    TraceEndValues(t, spacing.HysEndFieldN, spacing.HysEndFields);
    return r;
}

}  // namespace vsm
