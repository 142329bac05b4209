/*
 * Reads the frequency-scan test mode and steps through its frequencies. Parse checks the four
 * numbers after "SCANF", and the constructor turns the span into the index of the last frequency.
 * CountMeasurement counts the measurements down at each frequency and moves step_ on until that
 * index is passed, which sets Finished.
 */
#include "measure/FrequencyScan.h"

#include <cmath>

#include "platform/CommaText.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace {
// Rounding of the step count: a span that is a whole number of steps up to
// this fraction still reaches its end.
constexpr double kStepSlack = 1e-9;
}  // namespace

std::optional<FrequencyScan> FrequencyScan::Parse(std::string_view testModeData,
                                                  std::string* refusal) {
    // Test-mode text of any other kind means no scan, and refusal is left untouched.
    if (testModeData.substr(0, 5) != "SCANF") return std::nullopt;
    const auto items = SplitCommaText(testModeData);
    double v[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const auto n = static_cast<std::size_t>(k) + 1;
        // items[0] is the "SCANF" tag, so the numbers start at index 1.
        const auto value = n < items.size() ? ParseDouble(items[n]) : std::nullopt;
        if (!value) {
            if (refusal)
                *refusal = "Frequency scan ignored: \"" + std::string(testModeData) +
                           "\" needs SCANF,start,end,step,count";
            return std::nullopt;
        }
        v[k] = *value;
    }
    if (!(v[2] > 0)) {
        if (refusal) *refusal = "Frequency scan ignored: the step must be above 0 Hz";
        return std::nullopt;
    }
    // A count that is not above 0 gives no scan and writes no refusal text.
    if (!(v[3] > 0)) return std::nullopt;
    return FrequencyScan(v[0], v[1], v[2], v[3]);
}

FrequencyScan::FrequencyScan(double f1, double f2, double df, double perFrequency)
    : f1_(f1), f2_(f2), df_(df), n_(perFrequency), activeN_(perFrequency) {
    const double span = (f2 - f1) / df;
    // Example: f1 10, f2 40, df 10 gives span 3, so 10, 20, 30 and 40 Hz are measured. A span of
    // 2.9999999999 still rounds to 3. An end at or below the start gives 0, which means the start
    // frequency only.
    steps_ = span > 0 ? static_cast<long>(std::floor(span + kStepSlack)) : 0;
}

// Example with perFrequency 2 and steps_ 1: calls return false, true (now at step 1), false, and
// then false with the scan finished. A fractional count such as 2.5 takes 3 measurements.
bool FrequencyScan::CountMeasurement() {
    if (finished_) return false;
    activeN_ -= 1;
    if (activeN_ > 0) return false;
    if (step_ >= steps_) {
        finished_ = true;
        return false;
    }
    ++step_;
    activeN_ = n_;
    return true;
}

}  // namespace vsm
