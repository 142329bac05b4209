#pragma once

#include <optional>

#include "host/gui/SequenceEngine.h"
#include "host/sequence/SequenceScript.h"
#include "platform/Clock.h"

namespace vsm {
class HostRuntime;
class OptionSession;
}  // namespace vsm

namespace vsm::host {

// The GUI's own engine over the sequence-file reader: option lines go to the
// option's RunSequenceMeasurement and hold the run while the option holds the
// host's sequence; FIELD, TEMP and CHAMBER set the cryostat and wait until it
// is stable; WAITFOR waits on the clock; CENTER is reported and skipped.
class ScriptEngine final : public ISequenceEngine {
  public:
    ScriptEngine(HostRuntime& runtime, OptionSession& session);

    bool Start(const std::filesystem::path& file, std::string& error) override;
    bool Step() override;
    void Stop() override { stopRequested_ = true; }
    SequenceProgress Progress() const override;
    int ExitCode() const override { return failed_ ? 1 : 0; }

  private:
    // Starts line `next_`; false when it failed at once.
    bool Begin(const ScriptLine& line);
    bool Waiting(const ScriptLine& line);
    void Report(int level, const std::string& text);

    HostRuntime& runtime_;
    OptionSession& session_;
    SequenceScript script_;
    std::size_t next_ = 0;
    bool running_ = false, lineActive_ = false, stopRequested_ = false, failed_ = false;
    Duration waitUntil_{};
    Duration started_{};
};

}  // namespace vsm::host
