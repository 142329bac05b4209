#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vsm {

// Levels of the option's message box; the caption each one shows.
namespace BoxLevel {
constexpr int Warning = 0;
constexpr int Error = 1;
constexpr int Information = 2;
constexpr int Confirm = 3;
}  // namespace BoxLevel

enum class BoxButtons { Ok, OkCancel, YesNo };

// Answers, with the values the system compares them with.
namespace BoxAnswer {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace BoxAnswer

const char* BoxCaption(int level);

// The option's task-modal message box.
class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    virtual int ShowMessageBox(int level, const std::string& text, BoxButtons buttons) = 0;
};

// Message boxes with no screen: answers come from a queue a test or a host
// option fills, else the default answer (the affirmative one unless set).
class HeadlessMessageBoxes final : public IMessageBoxes {
public:
    struct Shown {
        int level;
        std::string text;
        BoxButtons buttons;
        int answer;
    };

    int ShowMessageBox(int level, const std::string& text, BoxButtons buttons) override;

    void QueueAnswer(int answer);
    // nullopt restores the affirmative default (OK or Yes).
    void SetDefaultAnswer(std::optional<int> answer);
    std::vector<Shown> Boxes() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::deque<int> queued_;
    std::optional<int> default_;
    std::vector<Shown> shown_;
};

}  // namespace vsm
