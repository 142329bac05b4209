/*
 * Turns a keep choice of continuous runs into the percentage of measurements kept.
 */
#include "measure/SpacingKeepRatio.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace vsm {

double KeepRatioOfText(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that is not part of a number, so "50% of measurements"
    // gives 50, while "all measurements" parses nothing and gives 100.
    if (ec != std::errc{} || end == text.data()) return 100;
    if (!(value > 0 && value <= 100)) return 100;
    return value;
}

std::optional<double> KeepRatioOfChoice(double keepIndex) {
    if (std::isnan(keepIndex)) return std::nullopt;
    // For example, 2.7 selects choice 2 (20) and -3 selects choice 0 (100).
    const double index = std::max(0.0, std::trunc(keepIndex));
    if (index >= static_cast<double>(KeepRatioChoices.size())) return std::nullopt;
    return KeepRatioOfText(KeepRatioChoices[static_cast<std::size_t>(index)]);
}

}  // namespace vsm
