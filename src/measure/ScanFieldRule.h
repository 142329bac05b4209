#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vsm {

// The scan rule of a sweep that records at scan values (sweep mode 2): which
// sweeping measurements are written, and how the scan index moves on.
struct ScanRuleInput {
    double value;         // the field (or temperature) of the measurement
    double target;        // the current target
    double signedChange;  // of the target's set-point
    double tolerance;     // the scan tolerance
    int repsMax;
};

// What the rule decided for one measurement.
struct ScanRuleResult {
    bool write = false;
};

class ScanFieldRule {
  public:
    using Trace = std::function<void(const std::string&)>;
    ScanFieldRule(std::vector<double> scan, Trace trace);

    // A sweeping measurement; `count` is the repetitions taken at the scan
    // value the index points at.
    ScanRuleResult Apply(const ScanRuleInput& in, int& count, int activeFieldN);
    // The target was reached (and written there): the index moves past the
    // target's own scan value, so a turning point is written once.
    void PassTarget(double target, double tolerance);

    int Index() const { return n_; }  // 1-based
    const std::vector<double>& Values() const { return scan_; }

  private:
    double At(int n) const { return scan_[static_cast<std::size_t>(n - 1)]; }
    int Length() const { return static_cast<int>(scan_.size()); }

    std::vector<double> scan_;
    Trace trace_;
    int n_ = 1;
};

}  // namespace vsm
