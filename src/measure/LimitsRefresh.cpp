/*
 * Updates the instrument's field and temperature limits from the controller's "$LIMITS?" replies.
 * Each query's values are written only when its command succeeded and its numbers pass the checks.
 */
#include "measure/LimitsRefresh.h"

#include <array>
#include <string>

#include "controller/IControllerChannel.h"
#include "controller/ReplyParsing.h"
#include "core/NoValue.h"

namespace vsm {
namespace {

// The reply's first three numbers, or nothing when the command failed.
bool Ask(IControllerChannel& controller, const char* command, std::array<double, 3>& v) {
    std::string reply;
    // A failed command returns before any parsing, so the caller's checks see nothing from it.
    if (controller.SendCommand(command, reply) != 0) return false;
    ParseNumberList(reply, v, 2);
    return true;
}

bool Positive(double v) {
    // The NO_VALUE sentinel is tested before the sign, so a missing number never counts as
    // positive.
    return v != NO_VALUE && v > 0;
}

bool Known(double v) {
    // Zero and negative numbers count as known; only the sentinel is refused.
    return v != NO_VALUE;
}

}  // namespace

void RefreshFieldLimits(IControllerChannel& controller, InstrumentLimits& limits) {
    std::array<double, 3> v{};
    if (Ask(controller, "$LIMITS? FIELD 1", v) && Positive(v[2]) && Known(v[0]) && Known(v[1])) {
        limits.LowestField = v[0];
        limits.HighestField = v[1];
        // Example: a highest field of 70000 gives a smallest step of 70000 / 262144, about 0.267.
        limits.SmallestFieldStep = v[1] / 262144.0;
    }
    // For the rate reply only the first two numbers are checked and used.
    if (Ask(controller, "$LIMITS? FIELD 2", v) && Positive(v[0]) && Known(v[1])) {
        limits.LowestFieldRate = v[0];
        limits.HighestFieldRate = v[1];
    }
}

void RefreshTemperatureLimits(IControllerChannel& controller, InstrumentLimits& limits) {
    std::array<double, 3> v{};
    if (Ask(controller, "$LIMITS? TEMP 1", v) && Positive(v[2]) && Known(v[0]) && Known(v[1])) {
        limits.LowestTemperature = v[0];
        limits.HighestTemperature = v[1];
    }
    if (Ask(controller, "$LIMITS? TEMP 2", v) && Positive(v[0]) && Known(v[1])) {
        limits.LowestTemperatureRate = v[0];
        limits.HighestTemperatureRate = v[1];
    }
}

}  // namespace vsm
