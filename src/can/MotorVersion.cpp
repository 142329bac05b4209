/*
 * Parses the motor firmware's version numbers out of its software version text, tests those
 * numbers against fixed limits, and looks for marker words in the text.
 */
#include "can/MotorVersion.h"

#include <algorithm>
#include <cctype>

namespace vsm {
namespace {

// Two decimal digits; nullopt-like -1 for anything else.
int TwoDigits(const std::string& s, std::size_t at) {
    if (at + 2 > s.size()) return -1;
    const unsigned char a = static_cast<unsigned char>(s[at]);
    const unsigned char b = static_cast<unsigned char>(s[at + 1]);
    if (!std::isdigit(a) || !std::isdigit(b)) return -1;
    return (a - '0') * 10 + (b - '0');
}

}  // namespace

// Example "MM V02.03.00": the first "." is at index 6, giving major 02 from indexes 4 and 5. The
// rest is "03.00", with its "." at 2, giving minor 03 and patch 00. Any failed step returns all
// zeros with `parsed` false.
MotorVersion ParseMotorVersion(const std::string& text) {
    MotorVersion v;
    // A "." needs two characters before it to carry a number.
    const std::size_t first = text.find('.');
    if (first == std::string::npos || first < 2) return v;
    const int major = TwoDigits(text, first - 2);
    const std::string rest = text.substr(first + 1);
    const std::size_t second = rest.find('.');
    if (second == std::string::npos || second < 2) return v;
    const int minor = TwoDigits(rest, second - 2);
    const int patch = TwoDigits(rest, second + 1);
    if (major < 0 || minor < 0 || patch < 0) return v;
    v = {major, minor, patch, true};
    return v;
}

bool FollowErrorUnsupported(const MotorVersion& v) {
    // Each number is tested on its own: 01.01.05 gives true, while 01.02.00 and 02.00.00 give
    // false.
    return v.major <= 1 && v.minor <= 1 && v.patch <= 10;
}

bool TakesFeatureSwitch(const MotorVersion& v) {
    return v.major > 0 && v.minor > 1 && v.patch >= 0;
}

bool MotorHasCrossover(const std::string& softwareVersion) {
    // The text is upper-cased first, so the search for either marker ignores case.
    std::string upper = softwareVersion;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find("ZORN") == std::string::npos && upper.find("SRV NO X") == std::string::npos;
}

}  // namespace vsm
