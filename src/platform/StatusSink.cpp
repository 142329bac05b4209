/*
 * Fans each status line out to subscribers, which are held by id and removed by that id.
 * StatusRecorder is one such subscriber, and it stores every line it sees.
 */
#include "platform/StatusSink.h"

#include <algorithm>

namespace vsm {

int StatusSink::Subscribe(Subscriber s) {
    std::lock_guard g(mutex_);
    subscribers_.emplace_back(nextId_, std::move(s));
    return nextId_++;
}

void StatusSink::Unsubscribe(int id) {
    std::lock_guard g(mutex_);
    std::erase_if(subscribers_, [id](const auto& p) { return p.first == id; });
}

void StatusSink::ShowStatus(int level, std::string_view text) {
    std::lock_guard g(mutex_);
    const std::string owned(text);
    // The lock is recursive and the list is copied, so a subscriber may subscribe or unsubscribe
    // on this thread mid-loop. A subscriber removed meanwhile still receives this line.
    const auto copy = subscribers_;  // a subscriber may (un)subscribe while we iterate
    for (const auto& [id, s] : copy) s(level, owned);
}

StatusRecorder::StatusRecorder(StatusSink& sink)
    : sink_(sink), id_(sink.Subscribe([this](int level, const std::string& text) {
          std::lock_guard g(mutex_);
          lines_.push_back({level, text});
      })) {}

// Unsubscribe takes the sink's lock, so it waits for a call already running on another thread
// before lines_ is destroyed.
StatusRecorder::~StatusRecorder() {
    sink_.Unsubscribe(id_);
}

std::vector<StatusRecorder::Line> StatusRecorder::Lines() const {
    std::lock_guard g(mutex_);
    return lines_;
}

void StatusRecorder::Clear() {
    std::lock_guard g(mutex_);
    lines_.clear();
}

}  // namespace vsm
