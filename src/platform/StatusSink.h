#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vsm {

// Levels of a status line.
namespace StatusLevel {
constexpr int Info = 0;
constexpr int Warning = 1;
constexpr int Error = 2;
constexpr int Plain = -1;
constexpr int LogOnly = -2;
constexpr int CountedWarning = 101;
constexpr int CountedError = 102;
constexpr int EvenWhileUninstalling = -99;
}  // namespace StatusLevel

// The one place every subsystem reports status lines to. Logs and windows
// subscribe. Callable from any thread; subscribers run on the caller's thread,
// one line at a time, and must not block (windows post to the host thread).
class StatusSink {
  public:
    using Subscriber = std::function<void(int level, const std::string& text)>;

    int Subscribe(Subscriber s);
    void Unsubscribe(int id);
    void ShowStatus(int level, std::string_view text);

  private:
    // Subscribers run under this lock, so Unsubscribe waits for a running call.
    std::recursive_mutex mutex_;
    int nextId_ = 1;
    std::vector<std::pair<int, Subscriber>> subscribers_;
};

// Keeps every status line it sees; for hosts that print them and for tests.
class StatusRecorder {
  public:
    struct Line {
        int level;
        std::string text;
        bool operator==(const Line&) const = default;
    };

    explicit StatusRecorder(StatusSink& sink);
    ~StatusRecorder();
    StatusRecorder(const StatusRecorder&) = delete;
    StatusRecorder& operator=(const StatusRecorder&) = delete;

    std::vector<Line> Lines() const;
    void Clear();

  private:
    StatusSink& sink_;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    int id_;
};

}  // namespace vsm
