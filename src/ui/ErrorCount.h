#pragma once

#include <string>
#include <vector>

namespace vsm {

// The error count window ("Error Count"): counts and lists the counted status
// lines. Not kept in a file. Host thread.
class ErrorCount {
  public:
    // An empty text changes nothing; otherwise counts it, lists
    // `timeText` + " " + `s` and shows the window.
    void AddError(const std::string& s, const std::string& timeText);
    void ResetCount();

    // The count followed by one blank, as the window shows it ("0 ").
    std::string CountText() const { return std::to_string(count_) + " "; }
    int Count() const { return count_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    bool Visible() const { return visible_; }
    void Close() { visible_ = false; }

  private:
    int count_ = 0;
    std::vector<std::string> lines_;
    bool visible_ = false;
};

}  // namespace vsm
