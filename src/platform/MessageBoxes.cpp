/*
 * Maps box levels, buttons and answers to display text, and answers boxes without a screen under
 * one mutex, recording every box shown. ShowMessageBox picks the answer and records the box under
 * the lock. It then calls the echo outside the lock, so an echo may call back into the object
 * without deadlocking.
 */
#include "platform/MessageBoxes.h"

namespace vsm {

const char* BoxCaption(int level) {
    switch (level) {
        case BoxLevel::Error:
            return "Error";
        case BoxLevel::Information:
            return "Information";
        case BoxLevel::Confirm:
            return "Confirm";
        // A level outside the known ones shows as a warning, the same as Warning itself.
        default:
            return "Warning";
    }
}

const char* BoxButtonsText(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::OkCancel:
            return "OK/Cancel";
        case BoxButtons::YesNo:
            return "Yes/No";
        default:
            return "OK";
    }
}

std::string BoxAnswerText(int answer) {
    switch (answer) {
        case BoxAnswer::Ok:
            return "OK";
        case BoxAnswer::Cancel:
            return "Cancel";
        case BoxAnswer::Yes:
            return "Yes";
        case BoxAnswer::No:
            return "No";
        default:
            return std::to_string(answer);
    }
}

int HeadlessMessageBoxes::ShowMessageBox(int level, const std::string& text, BoxButtons buttons) {
    Shown box{level, text, buttons, 0};
    std::function<void(const Shown&)> echo;
    {
        std::lock_guard g(mutex_);
        // A queued answer is used once and consumed. A per-text default and the general default
        // are reused for every matching box.
        if (!queued_.empty()) {
            box.answer = queued_.front();
            queued_.pop_front();
        } else if (auto it = questionDefaults_.find(text); it != questionDefaults_.end()) {
            box.answer = it->second;
        } else if (default_) {
            box.answer = *default_;
        } else {
            // With no defaults set, YesNo gets Yes, and both Ok and OkCancel get Ok.
            box.answer = buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
        }
        shown_.push_back(box);
        // The echo is copied under the lock, so a concurrent SetEcho cannot replace it while it
        // runs.
        echo = echo_;
    }
    if (echo) echo(box);
    return box.answer;
}

void HeadlessMessageBoxes::QueueAnswer(int answer) {
    std::lock_guard g(mutex_);
    queued_.push_back(answer);
}

void HeadlessMessageBoxes::SetDefaultAnswer(std::optional<int> answer) {
    std::lock_guard g(mutex_);
    default_ = answer;
}

void HeadlessMessageBoxes::SetDefaultAnswerFor(const std::string& text, int answer) {
    std::lock_guard g(mutex_);
    questionDefaults_[text] = answer;
}

void HeadlessMessageBoxes::SetEcho(std::function<void(const Shown&)> echo) {
    std::lock_guard g(mutex_);
    echo_ = std::move(echo);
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
