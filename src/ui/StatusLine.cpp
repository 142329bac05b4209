/*
 * Turns a status level number into the caption and colour of the control center's status line, and
 * fades warnings and errors back to normal after kFadeMs of quiet.
 */
#include "ui/StatusLine.h"

#include <cstdlib>

namespace vsm {

// -99 gives level 0, not counted. Otherwise the hundreds carry the counting flag and the remainder
// keeps the sign: 101 gives {1, true}, -102 gives {-2, true}, 5 gives {5, false}.
StatusLevelParts SplitStatusLevel(int levelNumber) {
    if (levelNumber == -99) return {0, false};
    const int magnitude = std::abs(levelNumber);
    const int sign = levelNumber < 0 ? -1 : 1;
    return {sign * (magnitude % 100), magnitude / 100 > 0};
}

std::optional<StatusLevelParts> StatusLine::Show(int levelNumber, const std::string& text,
                                                 double nowMs, bool uninstalled) {
    if (levelNumber != -99 && uninstalled) return std::nullopt;
    const StatusLevelParts parts = SplitStatusLevel(levelNumber);
    statusTimer_ = nowMs;
    if (parts.level >= -1) caption_ = text;
    // Level 1 is a warning and levels above 1 are errors; 0 and every negative level show normal.
    colour_ = parts.level == 1  ? StatusColour::Warning
              : parts.level > 1 ? StatusColour::Error
                                : StatusColour::Normal;
    return parts;
}

bool StatusLine::Fade(double nowMs) {
    // Already normal: nothing to fade. Otherwise the line stays until more than 120000 ms have
    // passed since the last line.
    if (colour_ == StatusColour::Normal || nowMs - statusTimer_ <= kFadeMs) return false;
    statusTimer_ = nowMs;
    colour_ = StatusColour::Normal;
    return true;
}

void StatusLine::ShowNotice(const std::string& text, double nowMs) {
    caption_ = text;
    colour_ = StatusColour::Warning;
    statusTimer_ = nowMs;
}

}  // namespace vsm
