/*
 * Runs a sweep plan as a state machine fed one measurement at a time. The constructor picks the
 * field or temperature set-point, and Start sends the first target and points the 1-based target
 * index at it. BeginLoop resets the counters and traces the parameters. Each Step decodes the
 * measurement's status, lets the set-point observe it and advances the state, and lines reach the
 * data file only through CountAtTarget and Record.
 */
#include "measure/TSweep.h"

#include "core/RunState.h"
#include "measure/MeasureRunner.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {

TSweep::TSweep(MeasureRunner& runner, SweepPlan plan, FieldSetpointMemory& fieldMemory)
    : r_(runner), plan_(std::move(plan)) {
    setpoint_ = plan_.Type == 2 ? MakeTemperatureSetpoint(r_, plan_)
                                : MakeFieldSetpoint(r_, plan_, fieldMemory);
    // Only mode 2 has a scan rule; CountAtTarget and Record skip it otherwise.
    if (plan_.Mode == 2)
        scan_.emplace(plan_.Scan, [this](const std::string& text) { r_.SweepTrace(text); });
}

int TSweep::Start() {
    fActiveFieldN = 1;
    if (plan_.Targets.empty()) return 1;
    return setpoint_->SendFirst(plan_.Targets.front());
}

void TSweep::BeginLoop() {
    fHysteresisRepsCount = 0;
    fHysteresisRepsMax = plan_.RepsMax;
    fHysteresisKeepRatio = plan_.KeepRatio;
    fWaitForTime = plan_.WaitMs;
    // Starting at 100 makes the first timed measurement written: with KeepRatio 25, the first line
    // is written and then every fourth.
    fKeepCount = 100;
    fStartWaiting.reset();
    state_ = HysteresisState::None;
    r_.SweepTrace(StateTrace(state_));
    for (const auto& t : plan_.ParameterTraces) r_.SweepTrace(t);
    Set(HysteresisState::Homing);
}

void TSweep::Set(HysteresisState state) {
    state_ = state;
    r_.SweepTrace(StateTrace(state));
}

double TSweep::CurrentTarget() const {
    return plan_.Targets[static_cast<std::size_t>(fActiveFieldN - 1)];
}

// Stable, at a set-point the controller has taken, and then the wait. The wait
// starts afresh whenever stability is lost, so it follows the arrival.
bool TSweep::Ready(const SweepStates& states, double value) {
    if (!states.Stable() || !setpoint_->Taken(value)) {
        fStartWaiting.reset();
        return false;
    }
    if (fWaitForTime <= 0) return true;
    const double now = r_.NowMs();
    if (!fStartWaiting) {
        fStartWaiting = now;
        return false;
    }
    // With a 2000 ms wait, a first ready reading at 5000 ms starts the clock, and readings after
    // 7000 ms pass.
    return now > *fStartWaiting + fWaitForTime;
}

void TSweep::Write(const std::string& line) {
    r_.Parts().output->AppendDataLine(r_.fMeasure.fInteractive, line);
}

void TSweep::ResetCounts() {
    fHysteresisRepsCount = 0;
    fKeepCount = 100;
}

bool TSweep::CountAtTarget(const std::string& line) {
    Write(line);
    // With RepsMax 3, the third line at a target returns true; in mode 2 the scan rule then learns
    // that the target was passed.
    if (++fHysteresisRepsCount < fHysteresisRepsMax) return false;
    if (scan_) scan_->PassTarget(CurrentTarget(), setpoint_->ScanTolerance());
    return true;
}

void TSweep::Record(const std::string& line, double value) {
    if (plan_.Mode == 1) {
        fKeepCount += fHysteresisKeepRatio;
        if (fKeepCount >= 100) {
            Write(line);
            fKeepCount = 0;
        }
    } else if (plan_.Mode == 2 && scan_) {
        const ScanRuleInput in{value, CurrentTarget(), setpoint_->SignedChange(),
                               setpoint_->ScanTolerance(), fHysteresisRepsMax};
        if (scan_->Apply(in, fHysteresisRepsCount, fActiveFieldN).write) Write(line);
    }
}

bool TSweep::Step(const std::string& line) {
    const auto& data = r_.fMeasure.fMeasureData;
    // Item 1 of the start and end readings holds the status word.
    const double s1 = data.fCryxFields1[1], s2 = data.fCryxFields2[1];
    r_.SweepTrace("HYS_STATE_POLLING stat = " + FormatGeneral(s1) + " " + FormatGeneral(s2));
    const double status = MeasurementStatus(s1, s2);
    const SweepStates states = DecodeSweepStatus(status, r_.Run().platformKind);
    setpoint_->Observe(states);
    const double value = setpoint_->ValueOf(data);

    switch (state_) {
        case HysteresisState::None:
        case HysteresisState::Homing:
            if (!Ready(states, value)) break;
            // Stepping measures at the first target; the sweep modes count lines there until
            // RepsMax, then send the next target.
            if (plan_.Mode == 3)
                Set(HysteresisState::Measure);
            else if (CountAtTarget(line))
                Set(HysteresisState::NewTarget);
            break;
        case HysteresisState::Waiting:
            // Only stepping reaches Waiting, after each new target.
            ResetCounts();
            r_.SweepTrace("HYS_STATE_WAITING Stat = " + FormatGeneral(status));
            if (Ready(states, value)) Set(HysteresisState::Measure);
            break;
        case HysteresisState::Measure:
            outcome_ = setpoint_->Classify(states, value, outcome_);
            r_.SweepTrace("HYS_STATE_MEASURE Stat = " + FormatGeneral(status) +
                          "  HysMeasureState = " + std::to_string(static_cast<int>(outcome_)));
            // KeepMeasuring writes nothing, Reached writes each line until RepsMax, and Sweeping
            // records by mode.
            if (outcome_ == SweepOutcome::Error)
                Set(HysteresisState::Error);
            else if (outcome_ == SweepOutcome::Reached && CountAtTarget(line))
                Set(HysteresisState::NewTarget);
            else if (outcome_ == SweepOutcome::Sweeping)
                Record(line, value);
            break;
        case HysteresisState::NewTarget:
            ResetCounts();
            fStartWaiting.reset();
            outcome_ = SweepOutcome::KeepMeasuring;
            // The index then lies past the targets, so Final and Done must not read CurrentTarget.
            if (++fActiveFieldN > static_cast<int>(plan_.Targets.size())) {
                Set(HysteresisState::Final);
                break;
            }
            if (setpoint_->SendNext(CurrentTarget()) != 0) {
                // A failed send stops the display, sets measuring state 2 with its finish time,
                // and returns false.
                if (r_.Parts().display) r_.Parts().display->StopMeasuring(1);
                r_.Run().MeasuringState = 2;
                r_.fMeasureFinished = r_.NowMs();
                return false;
            }
            // Stepping waits for stability at the new target; a sweep measures while the set-point
            // moves.
            Set(plan_.Mode == 3 ? HysteresisState::Waiting : HysteresisState::Measure);
            break;
        case HysteresisState::Final:
            ResetCounts();
            // Done does nothing further, while Step keeps returning true.
            setpoint_->SendFinal();
            Set(HysteresisState::Done);
            break;
        case HysteresisState::Error:
            ResetCounts();
            r_.PostStatus(StatusLevel::Error, setpoint_->ErrorText());
            Set(HysteresisState::Done);
            break;
        case HysteresisState::Done:
            break;
    }
    return true;
}

}  // namespace vsm
