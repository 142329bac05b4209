#pragma once

#include <filesystem>
#include <string>

namespace vsm::host {

struct SequenceProgress {
    int line = 0;   // lines done
    int lines = 0;  // lines in the file
    double secondsLeft = -1;  // of the clock's time; below 0 unknown
    std::string text;         // the line running
};

// The engine behind the GUI's "Run sequence…" and --run: runs a sequence
// file through the installed option in steps, so the GUI's event loop (which
// also pumps the host loop) goes on between them. Host thread.
class ISequenceEngine {
  public:
    virtual ~ISequenceEngine() = default;
    // False with the reason when the file cannot run.
    virtual bool Start(const std::filesystem::path& file, std::string& error) = 0;
    // Advances without blocking; false once the run has ended.
    virtual bool Step() = 0;
    // Ends the run at the next step; a running measurement is aborted.
    virtual void Stop() = 0;
    virtual SequenceProgress Progress() const = 0;
    // 0 every line ran; 1 a line failed or the run was stopped.
    virtual int ExitCode() const = 0;
};

}  // namespace vsm::host
