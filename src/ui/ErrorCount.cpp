/*
 * Counts and lists nonempty error lines; ResetCount clears both but leaves the window shown.
 */
#include "ui/ErrorCount.h"

namespace vsm {

void ErrorCount::AddError(const std::string& s, const std::string& timeText) {
    if (s.empty()) return;
    ++count_;
    lines_.push_back(timeText + " " + s);
    visible_ = true;
}

void ErrorCount::ResetCount() {
    count_ = 0;
    lines_.clear();
}

}  // namespace vsm
