#pragma once

#include <functional>
#include <string>

namespace vsm {

// How the detection module's gain range follows the signal.
enum class AutorangeMode : int { Fixed = 0, Always = 1, Sticky = 2 };

// The mode of a setup value (0, 1, 2); anything else counts as sticky.
AutorangeMode AutorangeModeOf(double value);

// What the range rules read of one acquired window and of the calibration.
struct RangeInputs {
    AutorangeMode mode = AutorangeMode::Sticky;
    double gain = 0;  // range in use, 0 the least sensitive
    int maxGain = 0;
    double maxAdcVoltage = 0;
    double midAdcCounts = 0;
    int vsmStatus = 0;   // status bits 0-1
    int railStatus = 0;  // status bits 2-3
    int cycles = 0;      // cycles averaged in this window
    int count = 0;       // cycles asked for
};

// ChooseRange's result codes.
namespace RangeSignal {
constexpr int Normal = 0;
constexpr int Small = 1;
constexpr int VerySmall = 2;
constexpr int Railed = 3;
}  // namespace RangeSignal

struct RangeProposal {
    int result = RangeSignal::Normal;
    double gain = 0;  // proposed range; the current one when no change is wanted
};

// The autoranging rules for a window whose largest input was `volts` and
// `counts`. Each decision goes to `debugLine` when given.
RangeProposal ChooseRange(const RangeInputs& in, double volts, double counts,
                          const std::function<void(const std::string&)>& debugLine = {});

// Range flags of one cycle: bit 0 a change to a more sensitive range, bit 1 a
// change to a less sensitive range or a blocked increase.
namespace RangeFlag {
constexpr int Increase = 1;
constexpr int DecreaseOrBlocked = 2;
}  // namespace RangeFlag

struct RangeDecision {
    int flags = 0;
    double gain = 0;            // the range to use from now on
    double lastIncreaseMs = 0;  // when the last increase was allowed
    bool changed() const { return flags != 0; }
};

// Applies a proposal: a decrease always, an increase only when `rerangeTimeoutMs`
// has passed since the last one (a blocked increase changes nothing).
RangeDecision DecideRange(double proposed, double current, int flags, double nowMs,
                          double lastIncreaseMs, double rerangeTimeoutMs);

// The module's range index of a gain value: its integer part after + 0.1,
// limited to 0..maxGain.
int RangeIndex(double gain, int maxGain);

}  // namespace vsm
