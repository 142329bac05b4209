#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace vsm {

// A log window's memo: once it holds more than `limit` lines its first
// `drop` lines go (300 and 100 for the status log, 600 and 100 for the debug
// log).
class LogMemo {
  public:
    LogMemo(std::size_t limit, std::size_t drop) : limit_(limit), drop_(drop) {}

    void Add(std::string line) {
        lines_.push_back(std::move(line));
        if (lines_.size() > limit_)
            lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(drop_));
        ++added_;
    }
    const std::deque<std::string>& Lines() const { return lines_; }
    // Lines added since the memo was made, for views that append.
    std::size_t Added() const { return added_; }

  private:
    std::size_t limit_, drop_;
    std::deque<std::string> lines_;
    std::size_t added_ = 0;
};

}  // namespace vsm
