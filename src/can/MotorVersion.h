#pragma once

#include <string>

namespace vsm {

// The motor firmware's version numbers as its software version text carries
// them ("MM V02.03.00": the two characters before the first and the second
// "." and the two after the second).
struct MotorVersion {
    int major = 0, minor = 0, patch = 0;
    // False when the text holds no such numbers (no ".", or non-digits where
    // a number belongs): the numbers are then 0.
    bool parsed = false;
};

MotorVersion ParseMotorVersion(const std::string& softwareVersion);

// Old firmware has no follow-error supervision.
bool FollowErrorUnsupported(const MotorVersion& v);
// Newer firmware takes the feature switch (parameter 10).
bool TakesFeatureSwitch(const MotorVersion& v);
// Firmware without crossover operation names itself so.
bool MotorHasCrossover(const std::string& softwareVersion);

}  // namespace vsm
