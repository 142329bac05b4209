#include "platform/MessageBoxes.h"

namespace vsm {

const char* BoxCaption(int level) {
    switch (level) {
        case BoxLevel::Error: return "Error";
        case BoxLevel::Information: return "Information";
        case BoxLevel::Confirm: return "Confirm";
        default: return "Warning";
    }
}

int HeadlessMessageBoxes::ShowMessageBox(int level, const std::string& text, BoxButtons buttons) {
    std::lock_guard g(mutex_);
    int answer;
    if (!queued_.empty()) {
        answer = queued_.front();
        queued_.pop_front();
    } else if (default_) {
        answer = *default_;
    } else {
        answer = buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    }
    shown_.push_back({level, text, buttons, answer});
    return answer;
}

void HeadlessMessageBoxes::QueueAnswer(int answer) {
    std::lock_guard g(mutex_);
    queued_.push_back(answer);
}

void HeadlessMessageBoxes::SetDefaultAnswer(std::optional<int> answer) {
    std::lock_guard g(mutex_);
    default_ = answer;
}

std::vector<HeadlessMessageBoxes::Shown> HeadlessMessageBoxes::Boxes() const {
    std::lock_guard g(mutex_);
    return shown_;
}

void HeadlessMessageBoxes::Clear() {
    std::lock_guard g(mutex_);
    shown_.clear();
    queued_.clear();
}

}  // namespace vsm
