/*
 * Records status lines, through a StatusSink subscription, and message boxes in one ordered list.
 * Each box is passed on to the wrapped boxes for its answer, and the mutex guards the list between
 * Add and Lines.
 */
#include "host/ReportLog.h"

namespace vsm {

ReportLog::ReportLog(StatusSink& status, IMessageBoxes& boxes)
    : status_(status),
      boxes_(boxes),
      id_(status.Subscribe([this](int level, const std::string& text) {
          Add("status " + std::to_string(level) + ": " + text);
      })) {}

ReportLog::~ReportLog() {
    status_.Unsubscribe(id_);
}

int ReportLog::ShowMessageBox(int level, const std::string& text, BoxButtons buttons) {
    // Logged before the wrapped boxes answer, so the line is there even while answering blocks.
    Add("box " + std::to_string(level) + ": " + text);
    return boxes_.ShowMessageBox(level, text, buttons);
}

std::vector<std::string> ReportLog::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void ReportLog::Add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

}  // namespace vsm
