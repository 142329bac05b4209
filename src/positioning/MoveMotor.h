#pragma once

#include <string>

namespace vsm {

// How a guarded move ended.
enum class MoveOutcome {
    Reached,    // the position passed the target (within 0.1 mm)
    Stalled,    // the drive current crossed its cut-off: the rod met something
    Ended,      // the motor ended the move elsewhere, without a stall
    TimedOut,   // the deadline passed first
    Cancelled,  // the locate cancel, or the option shutting down
};

// What the caller of a move expects: to get to its target, or to be stopped
// by an end stop or the chamber bottom on the way.
enum class MoveExpect { Reach, Stall };

struct MoveResult {
    int access = 0;  // result of the last motor access, 0 success
    MoveOutcome outcome = MoveOutcome::TimedOut;
    // The numeric outcome as traced: +-1 reached, +-2 stalled, 3 none, 4 ended.
    int code = 3;
    double position = 0;  // the last position read
    // The motor was simulated: it has no stops, so a move against one arrives.
    bool simulated = false;

    bool Meets(MoveExpect expect) const {
        if (outcome == MoveOutcome::Cancelled) return false;
        if (expect == MoveExpect::Reach) return outcome == MoveOutcome::Reached;
        // A motor that ends a move short of its target by itself (linear
        // mode) has met the stop too.
        return outcome == MoveOutcome::Stalled || outcome == MoveOutcome::Ended ||
               (simulated && outcome == MoveOutcome::Reached);
    }
};

// "reached its target", "stalled", ...: for status lines.
const char* OutcomeText(MoveOutcome outcome);

// The time a move of `distance` mm at `velocity` mm/s may take, ms.
double MoveTimeout(double distance, double velocity);

}  // namespace vsm
