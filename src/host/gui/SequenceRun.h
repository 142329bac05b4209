#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace vsm::host {

struct SequenceProgress {
    int line = 0;             // lines begun
    int lines = 0;            // lines in the file
    double secondsLeft = -1;  // of the instrument's time; below 0 unknown
    std::string text;         // the latest progress line
};

// What the GUI needs of a sequence engine: run a file to its end on the host
// thread (the host loop, and through it the GUI, runs during its waits),
// cancel it, and say how far it is.
class ISequenceRun {
  public:
    virtual ~ISequenceRun() = default;
    // 0 when every line ran; 1 with the reason in `error` otherwise.
    virtual int Run(const std::filesystem::path& file, std::string& error) = 0;
    // Any thread: the run stops its measurement and ends at its next wait.
    virtual void Cancel() = 0;
    virtual void OnProgress(std::function<void(const SequenceProgress&)> f) = 0;
};

}  // namespace vsm::host
