#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vsm {

// The keep choices of continuous runs, also the items of both sweep dialogs' "Keep" box.
inline constexpr std::array<std::string_view, 7> KeepRatioChoices{
    "all measurements",   "50% of measurements", "20% of measurements", "10% of measurements",
    "5% of measurements", "2% of measurements",  "1% of measurements",
};

// The percentage a keep text names: the number at its start; 100 for a text without one and
// for a number not above 0 or above 100.
double KeepRatioOfText(std::string_view text);

// The percentage of choice Trunc(keepIndex), a negative index counting as the first choice;
// nothing for an index beyond the choices or one that is no number.
std::optional<double> KeepRatioOfChoice(double keepIndex);

}  // namespace vsm
