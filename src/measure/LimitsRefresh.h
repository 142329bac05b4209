#pragma once

#include "core/InstrumentLimits.h"

namespace vsm {

class IControllerChannel;

// Asks the controller for the magnet's limits ("$LIMITS? FIELD 1" and 2) and
// keeps what it answers with sense: a "1" reply whose third number is
// positive gives the lowest and highest field (and the smallest step, the
// highest over 2^18); a "2" reply whose first number is positive gives the
// field rates. Anything else leaves the limits as they were.
void RefreshFieldLimits(IControllerChannel& controller, InstrumentLimits& limits);
// The same for the temperature ("$LIMITS? TEMP 1" and 2).
void RefreshTemperatureLimits(IControllerChannel& controller, InstrumentLimits& limits);

}  // namespace vsm
