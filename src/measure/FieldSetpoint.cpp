/*
 * Drives the magnet for a hysteresis sweep through the ISweepSetpoint interface, sending each
 * target as a FIELD command with a rate, the plan's approach and a mode. SetFieldForSweep reads
 * the present field and records the target, the send time and the signed change. It skips the
 * command when the change is below the smallest field step and the mode is unchanged.
 * FieldSetpointMemory outlives each instance and carries the last target, the last mode sent and
 * the cached stable-until-moving bit. Classify and Taken then judge arrival from the field state,
 * the nearness to the target and a 60 s timeout.
 */
#include <algorithm>
#include <cmath>

#include "controller/IControllerChannel.h"
#include "core/RunState.h"
#include "measure/MeasureRunner.h"
#include "measure/SweepPlan.h"
#include "measure/SweepSetpoint.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {

namespace {

constexpr double kMagnetTimeoutMs = 60000;
constexpr const char* kFieldFailure = "Unable to Set Field for Hysteresis Measurement";

std::string Num(double v) {
    return FormatGeneral(v);
}

// The magnet: "FIELD target rate approach mode" commands.
class FieldSetpoint final : public ISweepSetpoint {
  public:
    FieldSetpoint(MeasureRunner& r, const SweepPlan& plan, FieldSetpointMemory& memory)
        : r_(r), plan_(plan), memory_(memory) {}

    int SendFirst(double target) override {
        // The first step goes at the highest field rate and later steps at the plan's sweep rate;
        // StepMode 2 holds the present field before each command.
        return SetFieldForSweep(plan_.StepMode == 2, FirstMode(), MaxRate(), target);
    }
    int SendNext(double target) override {
        return SetFieldForSweep(plan_.StepMode == 2, FirstMode(), plan_.SweepRate, target);
    }
    int SendFinal() override {
        // The final field uses the plan's end mode instead of the step mode, and is skipped with
        // success when the plan has no final field.
        if (!plan_.HasFinalField) return 0;
        return SetFieldForSweep(plan_.StepMode == 2, static_cast<int>(plan_.EndMode), MaxRate(),
                                plan_.FinalField);
    }
    SweepOutcome Classify(const SweepStates& states, double value, SweepOutcome previous) override {
        // States 1 and 4 count as stable. The trace lines only record which condition held; the
        // outcome itself comes from FieldOutcome.
        const bool stable = states.field == 1 || states.field == 4;
        const bool near = std::fabs(value - target_) < NearTargetTolerance(change_);
        const bool timedOut = r_.NowMs() - sentAtMs_ > kMagnetTimeoutMs;
        if (stable && near)
            r_.SweepTrace("HYS_STATE_MEASURE magnet persistent near target");
        else if (stable && timedOut)
            r_.SweepTrace("HYS_STATE_MEASURE magnet timeout");
        return FieldOutcome(states.field, near, timedOut, previous);
    }
    void Observe(const SweepStates& states) override { Note(states.field); }
    bool Taken(double value) const override {
        // A target counts as taken once the magnet has left a stable state since the command, has
        // come near the target, or has timed out.
        return leftStable_ || std::fabs(value - target_) < NearTargetTolerance(change_) ||
               r_.NowMs() - sentAtMs_ > kMagnetTimeoutMs;
    }
    double ValueOf(const TMeasurementData& data) const override { return data.fField; }
    double ScanTolerance() const override { return r_.Run().Limits.SmallestFieldStep; }
    double SignedChange() const override { return change_; }
    double Target() const override { return target_; }
    const char* ErrorText() const override {
        return "Magnet error, unable to complete Hysteresis Measurement";
    }

  private:
    // The mode sent is StepMode capped at 1: StepMode 0 sends 0, while both 1 and 2 send 1.
    int FirstMode() const { return static_cast<int>(std::min(plan_.StepMode, 1.0)); }
    double MaxRate() const { return r_.Run().Limits.HighestFieldRate; }

    // The field now; a failed read is tried once more, and then the previous
    // target stands in (a failed read must not become the change's start).
    double FieldNow() {
        // Up to two reads of system data item 7; a non-zero return or NO_VALUE at index 3 counts
        // as a failed read. Without a previous target, the fallback is 0.
        for (int attempt = 0; attempt < 2; ++attempt) {
            TFields f;
            if (r_.Controller().ReadSystemData(7, true, f, 30) == 0 && f[3] != NO_VALUE)
                return f[3];
        }
        r_.SweepTrace("Hysteresis field not read, using the previous target");
        return memory_.lastTarget.value_or(0.0);
    }

    // A known state other than stable: the magnet has taken the set-point.
    void Note(int state) {
        // Only states 0 to 15 other than 1 and 4 mark the set-point as taken; the -1 from a failed
        // status read does not.
        if (state >= 0 && state != 1 && state != 4 && state < 16) leftStable_ = true;
    }

    int FieldState() {
        int t = 0, f = 0, c = 0, x = 0;
        const int state = r_.Controller().ReadSystemStatus(t, f, c, x) == 0 ? f : -1;
        Note(state);
        return state;
    }

    bool StableUntilMoving() {
        // The "$DIP?" reply is queried once and cached in memory_. Bit value 8 of its first number
        // decides: a reply "12,..." gives 12 & 8 = 8, so true. A failed command or an unparsable
        // or negative number caches false.
        if (!memory_.stableUntilMoving) {
            std::string reply;
            bool bit = false;
            if (r_.Controller().SendCommand("$DIP?", reply) == 0) {
                const auto first = ParseDouble(reply.substr(0, reply.find_first_of(",; ")));
                bit = first && *first >= 0 && (static_cast<long long>(*first) & 8) != 0;
            }
            memory_.stableUntilMoving = bit;
        }
        return *memory_.stableUntilMoving;
    }

    int SetFieldForSweep(bool holdFirst, int mode, double rate, double target) {
        r_.InvalidateReadings();
        const std::string approach = Num(plan_.Approach);
        r_.SweepTrace("Hysteresis Set Field = " + Num(target) + " " + Num(rate) + " " + approach +
                      " " + std::to_string(mode));
        // The trace shows the rate as requested; the rate sent is capped at 99% of the highest
        // rate, so a limit of 100 caps it at 99.
        rate = std::min(rate, 0.99 * MaxRate());
        const double from = FieldNow();
        target_ = target;
        sentAtMs_ = r_.NowMs();
        change_ = target - from;
        // lastTarget is updated before anything is sent, so a later failed field read falls back
        // to this target even when this send fails.
        memory_.lastTarget = target;
        leftStable_ = false;
        // A change smaller than the smallest field step with an unchanged mode sends nothing and
        // records a zero change; a change of mode always sends.
        if (std::fabs(change_) >= ScanTolerance() || mode != memory_.lastModeSent) {
            if (holdFirst) {
                // The holding command repeats the present field in mode 1 at the same rate and
                // approach, and polling then waits for the field state to leave 4.
                const std::string hold =
                    "FIELD " + Num(from) + " " + Num(rate) + " " + approach + " 1";
                if (SendSetpointCommand(r_, hold, "Hysteresis Sending Holding Field = ",
                                        "Hysteresis Resending Holding Field = ") != 0)
                    return Failed();
                WaitThenPoll(r_, 50, 100, [this] { return FieldState() != 4; });
            }
            const std::string set = "FIELD " + Num(target) + " " + Num(rate) + " " + approach +
                                    " " + std::to_string(mode);
            // lastModeSent is recorded before the send, so after a failed send, a repeat with the
            // same mode depends on the change alone.
            memory_.lastModeSent = mode;
            if (SendSetpointCommand(
                    r_, set, "Hysteresis Sending Field = ", "Hysteresis Resending Field = ") != 0)
                return Failed();
            // Only when the controller's bit is set does polling wait for the field state to read
            // 1 or 4 again.
            if (StableUntilMoving())
                WaitThenPoll(r_, 0, 100, [this] {
                    const int s = FieldState();
                    return s == 1 || s == 4;
                });
        } else {
            change_ = 0;
        }
        r_.SweepTrace("HysteresisScanFieldX = " + Num(change_));
        r_.SweepTrace("SystemStepSize = " + Num(ScanTolerance()));
        return 0;
    }

    int Failed() {
        // Both send failures post the same error and make the step return 1.
        r_.PostStatus(StatusLevel::Error, kFieldFailure);
        return 1;
    }

    MeasureRunner& r_;
    const SweepPlan& plan_;
    FieldSetpointMemory& memory_;
    double target_ = 0;
    double change_ = 0;
    double sentAtMs_ = 0;
    bool leftStable_ = false;
};

}  // namespace

std::unique_ptr<ISweepSetpoint> MakeFieldSetpoint(MeasureRunner& runner, const SweepPlan& plan,
                                                  FieldSetpointMemory& memory) {
    return std::make_unique<FieldSetpoint>(runner, plan, memory);
}

}  // namespace vsm
