#pragma once

#include <deque>
#include <functional>
#include <map>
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
// "OK", "OK/Cancel", "Yes/No".
const char* BoxButtonsText(BoxButtons buttons);
// "OK", "Cancel", "Yes", "No"; another value as its number.
std::string BoxAnswerText(int answer);

// The option's task-modal message box.
class IMessageBoxes {
  public:
    virtual ~IMessageBoxes() = default;
    virtual int ShowMessageBox(int level, const std::string& text, BoxButtons buttons) = 0;
};

// Message boxes with no screen. Each box takes the next queued answer, else
// the default set for its question, else the default answer (the affirmative
// one unless set). Every box is recorded, and passed to the echo when set.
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
    // The default of one question, by its exact text.
    void SetDefaultAnswerFor(const std::string& text, int answer);
    // Called on the showing thread once a box is answered, outside the lock.
    void SetEcho(std::function<void(const Shown&)> echo);
    std::vector<Shown> Boxes() const;
    // Forgets the boxes shown and the queued answers; the defaults stay.
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::deque<int> queued_;
    std::optional<int> default_;
    std::map<std::string, int> questionDefaults_;
    std::function<void(const Shown&)> echo_;
    std::vector<Shown> shown_;
};

}  // namespace vsm
