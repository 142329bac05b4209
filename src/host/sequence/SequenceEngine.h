#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "host/sequence/SequenceScript.h"
#include "platform/Clock.h"

namespace vsm {
class HostRuntime;
class OptionSession;
}  // namespace vsm

namespace vsm::host {

// The host's sequence engine: runs a checked sequence file on an installed,
// brought-up option as a host application would. Host lines before the first
// option line run first (centring the sample among them); then the sequence
// is submitted to the option and the rest runs line by line, each option line
// holding the engine until the option releases the host's hold. Host thread;
// every wait runs the host loop.
class SequenceEngine {
  public:
    // One line of progress for a person (stderr in the CLI).
    using Progress = std::function<void(const std::string&)>;

    SequenceEngine(OptionSession& session, HostRuntime& runtime, Progress progress);
    ~SequenceEngine();
    SequenceEngine(const SequenceEngine&) = delete;
    SequenceEngine& operator=(const SequenceEngine&) = delete;

    // Throws std::runtime_error naming the line when the host cannot go on:
    // a refused submission, a refused set point, a centring that failed.
    void Run(const SequenceScript& script);

    // Any thread, also a signal handler's: the engine stops the running
    // measurement and ends the run at its next wait.
    void Cancel() { cancel_ = true; }
    bool Cancelled() const { return cancel_; }

    // The instrument's time since the engine was made, s.
    double ElapsedSeconds() const;

  private:
    void RunLine(const ScriptLine& line);
    void RunOptionLine(const ScriptLine& line);
    void RunField(const ScriptLine& line);
    void RunTemperature(const ScriptLine& line);
    void RunCenter(const ScriptLine& line);
    void Submit();
    bool ControllerRun() const;
    void SetSequenceRunning(bool running);
    bool HoldoffSet() const;
    // Runs the host loop until `done` or a cancel; false when cancelled.
    // `tick` runs after each slice.
    bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& tick = {});
    void StopMeasuring();
    void Report(const ScriptLine& line, const std::string& what);

    OptionSession& session_;
    HostRuntime& runtime_;
    Progress progress_;
    Duration start_;
    std::atomic<bool> cancel_{false};
    bool sequenceRunning_ = false;
};

}  // namespace vsm::host
