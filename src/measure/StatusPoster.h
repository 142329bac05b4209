#pragma once

#include <mutex>
#include <string>

namespace vsm {

class StatusSink;

// The measurement thread's status lines: the same text is not shown again
// within a second of showing it.
class StatusPoster {
  public:
    explicit StatusPoster(StatusSink& sink) : sink_(sink) {}
    // False when the text was held back as a repeat.
    bool Post(int level, const std::string& text, double nowMs);

  private:
    StatusSink& sink_;
    std::mutex mutex_;
    std::string lastText_;
    double lastMs_ = 0;
    bool any_ = false;
};

}  // namespace vsm
