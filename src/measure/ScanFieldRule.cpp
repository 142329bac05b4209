#include "measure/ScanFieldRule.h"

#include <algorithm>
#include <cmath>

#include "platform/NumberFormat.h"

namespace vsm {

namespace {
std::string Num(double v) {
    return FormatGeneral(v);
}
}  // namespace

ScanFieldRule::ScanFieldRule(std::vector<double> scan, Trace trace)
    : scan_(std::move(scan)), trace_(std::move(trace)) {}

ScanRuleResult ScanFieldRule::Apply(const ScanRuleInput& in, int& count, int activeFieldN) {
    ScanRuleResult r;
    const double h = in.value, c = in.signedChange, e = in.tolerance;
    trace_("CurrentField = " + Num(h));
    trace_("fActiveFieldN = " + std::to_string(activeFieldN));
    trace_("HysteresisFields[fActiveFieldN-1] = " + Num(in.target));
    trace_("CurrentFieldError = " + Num(e));
    if (c == 0) {
        trace_("HysteresisScanFieldX = 0, writing data");
        r.write = true;
        return r;
    }
    if (scan_.empty()) return r;
    const bool up = c > 0;
    // Once at the target, the arrival writes the turning point.
    if (up ? !(in.target - e >= h) : !(in.target + e <= h)) return r;
    trace_("Not at final Field, recording data");
    trace_("fActiveScanFieldN = " + std::to_string(n_));
    trace_("HysteresisScanFields[fActiveScanFieldN-1] = " + Num(At(n_)));
    const bool passed = up ? h >= At(n_) : h <= At(n_);
    if (!passed) {
        trace_("skipping data");
        return r;
    }
    const char* side = up ? "plus" : "minus";
    trace_(std::string("Passed field ") + side + " side, writing data");
    r.write = true;
    if (++count < in.repsMax) return r;
    trace_(std::string("Passed field ") + side + " side, finished reps");
    // A value on a scan value counts as past it; values at the target are
    // left for the arrival.
    while (n_ < Length() &&
           (up ? h >= At(n_) && At(n_) < in.target - e : h <= At(n_) && At(n_) > in.target + e))
        ++n_;
    count = 0;
    return r;
}

void ScanFieldRule::PassTarget(double target, double tolerance) {
    // The values from the index to the target's own one run toward it.
    int k = n_;
    while (k <= Length() && std::fabs(At(k) - target) > tolerance) {
        if (k > n_ && (At(k) - At(k - 1)) * (target - At(k - 1)) <= 0) return;
        ++k;
    }
    if (k > Length()) return;
    n_ = std::min(k + 1, Length());
}

}  // namespace vsm
