#pragma once

#include <optional>
#include <string>

namespace vsm {

// A status line's level split into its shown level and whether the error
// count window also counts it (levels 101 and 102).
struct StatusLevelParts {
    int level = 0;
    bool counted = false;
    bool operator==(const StatusLevelParts&) const = default;
};
StatusLevelParts SplitStatusLevel(int levelNumber);

// The colours of the control center's status line: button face with black
// text, yellow (a warning), red with white text (an error).
enum class StatusColour { Normal, Warning, Error };

// The control center's status line: caption, colour and the time of the last
// line, which fades a warning or error back to normal 120 s later on the
// option's millisecond clock. Host thread.
class StatusLine {
  public:
    static constexpr double kFadeMs = 120000;

    // One `ShowStatus` line at millisecond-clock time `nowMs`. Ignored (nullopt)
    // after uninstall unless the level is -99. Level -2 and below keep the
    // caption but still set the colours and the time.
    std::optional<StatusLevelParts> Show(int levelNumber, const std::string& text, double nowMs,
                                         bool uninstalled);
    // The poll tick's fade: true when the colours went back to normal.
    bool Fade(double nowMs);
    // The log's "too large" notice: black on yellow, caption replaced.
    void ShowNotice(const std::string& text, double nowMs);

    const std::string& Caption() const { return caption_; }
    StatusColour Colour() const { return colour_; }

  private:
    std::string caption_ = "VSM Not Connected";
    StatusColour colour_ = StatusColour::Normal;
    double statusTimer_ = 0;
};

}  // namespace vsm
