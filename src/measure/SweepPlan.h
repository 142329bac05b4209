#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsm {

class THysteresisFieldCmd;
class THysteresisTemprCmd;
struct InstrumentLimits;

// What one sweep run does, derived afresh from its command at the start of the
// run: the sweep mode, the targets and scan values, and the per-target rules.
struct SweepPlan {
    int Type = 1;  // 1 field, 2 temperature
    // 1 timed (keep a share of the measurements), 2 record at the scan values,
    // 3 step to each value and measure there.
    std::int32_t Mode = 3;
    std::vector<double> Targets;
    std::vector<double> Scan;  // mode 2 only
    int RepsMax = 1;
    double KeepRatio = 100;  // percent, mode 1
    double WaitMs = 0;       // after a step target is stable
    double SweepRate = 0;    // Oe/s or K/min, for the targets after the first
    double Approach = 0;
    // Field only: the command's StepMode and EndMode, and the loop's last end
    // field (sent once the targets are done), when there is one.
    double StepMode = 0;
    double EndMode = 0;
    bool HasFinalField = false;
    double FinalField = 0;
    // The parameter traces of the run's start, in order.
    std::vector<std::string> ParameterTraces;
};

struct SweepPlanResult {
    SweepPlan Plan;
    std::string Error;  // a status-line text; empty when the plan holds
};

// The sweep mode: stepping unless the command sweeps; a sweep records a share of
// its measurements when it cannot take every point or measures continuously.
std::int32_t SweepModeFor(double stepMode, bool timed, double measureType);

// Runs the spacing on `cmd` (the thread's own copy, whose derived fields it
// stores) and plans the run.
SweepPlanResult PlanFieldSweep(THysteresisFieldCmd& cmd);
// Keeps a temperature run's start, end and rate within the instrument's limits.
void ClampToLimits(THysteresisTemprCmd& cmd, const InstrumentLimits& limits);
// The temperatures and rate are first kept within the instrument's limits.
SweepPlanResult PlanTemperatureSweep(THysteresisTemprCmd& cmd, const InstrumentLimits& limits);

}  // namespace vsm
