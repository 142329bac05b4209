#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vsm {

// The trace buffer every thread adds to, and "VsmDebugLog.txt". Lines wait in
// a ring of `capacity` lines until the file is written (only while TraceMode
// or DebugMode is on); when tracing stays off for a long run the oldest lines
// go, so the buffer never grows without bound, and the file says how many
// went. The debug log window's lines ("h s") wait in a second ring of the
// same size until the host thread takes them. Any thread.
class TraceList {
  public:
    static constexpr std::size_t kCapacity = 10000;

    struct Inputs {
        // TraceMode or DebugMode non-zero.
        std::function<bool()> enabled;
        // The current time in the long time format, for the window's lines.
        std::function<std::string()> timeText;
        std::size_t capacity = kCapacity;
    };

    explicit TraceList(Inputs in);
    ~TraceList();
    TraceList(const TraceList&) = delete;
    TraceList& operator=(const TraceList&) = delete;

    // Empty: no file.
    void SetFile(std::filesystem::path file);
    // One trace line; written to the file at once when `write`.
    void Add(const std::string& s, bool write);
    // Writes the waiting lines when tracing is on and the file opens.
    void Update();
    void Close();

    // Host thread: the debug log window's lines since the last call.
    std::vector<std::string> TakeWindowLines();
    std::size_t Waiting() const;
    // Lines the ring let go since the last successful write.
    std::uint64_t Dropped() const;

  private:
    void UpdateLocked();

    Inputs in_;
    mutable std::recursive_mutex lock_;
    std::deque<std::string> data_;
    std::deque<std::string> window_;
    std::uint64_t dropped_ = 0;
    std::filesystem::path path_;
    std::ofstream file_;
};

}  // namespace vsm
