#pragma once

#include <memory>
#include <optional>
#include <string>

#include "measure/ScanFieldRule.h"
#include "measure/SweepPlan.h"
#include "measure/SweepSetpoint.h"
#include "measure/SweepStatus.h"

namespace vsm {

class MeasureRunner;

// The sweep state machine of a moment-versus-field or moment-versus-temperature
// run: after each computed measurement it decides whether the data line is
// written, whether the current target is finished and which target comes
// next. The set-point it drives (magnet or temperature) is the only
// difference between the two. Measurement thread only.
class TSweep {
  public:
    TSweep(MeasureRunner& runner, SweepPlan plan, FieldSetpointMemory& fieldMemory);

    // Sends the first target; 0 sent, 1 failed (reported).
    int Start();
    // At the start of the measurement loop: the counts and the traces.
    void BeginLoop();
    // After a computed measurement with data line `line`; false when the run
    // must end now (a target could not be set).
    bool Step(const std::string& line);
    bool Done() const { return state_ == HysteresisState::Done; }
    HysteresisState State() const { return state_; }
    const SweepPlan& Plan() const { return plan_; }

  private:
    void Set(HysteresisState state);
    bool Ready(const SweepStates& states, double value);
    void Write(const std::string& line);
    // One measurement at a reached target; true when its repetitions are done.
    bool CountAtTarget(const std::string& line);
    void ResetCounts();
    double CurrentTarget() const;
    void Record(const std::string& line, double value);

    MeasureRunner& r_;
    SweepPlan plan_;
    std::unique_ptr<ISweepSetpoint> setpoint_;
    std::optional<ScanFieldRule> scan_;
    HysteresisState state_ = HysteresisState::None;
    SweepOutcome outcome_ = SweepOutcome::KeepMeasuring;

    // The thread's sweep fields, named as the measurement thread has them.
    int fActiveFieldN = 1;
    int fHysteresisRepsCount = 0;
    int fHysteresisRepsMax = 1;
    double fHysteresisKeepRatio = 100;
    double fKeepCount = 100;
    double fWaitForTime = 0;
    std::optional<double> fStartWaiting;
};

}  // namespace vsm
