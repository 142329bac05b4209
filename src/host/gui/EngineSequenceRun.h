#pragma once

#include <atomic>

#include "host/gui/SequenceRun.h"
#include "host/sequence/SequenceScript.h"

namespace vsm {
class HostRuntime;
class OptionSession;
}  // namespace vsm

namespace vsm::host {

class SequenceEngine;

// `tessaly run`'s engine behind the GUI: the same checks, submission,
// hold-offs and waits, with its progress lines turned into a line count and
// a time-left estimate.
class EngineSequenceRun final : public ISequenceRun {
  public:
    EngineSequenceRun(OptionSession& session, HostRuntime& runtime);
    int Run(const std::filesystem::path& file, std::string& error) override;
    void Cancel() override;
    void OnProgress(std::function<void(const SequenceProgress&)> f) override {
        progress_ = std::move(f);
    }

  private:
    void Progress(const SequenceScript& script, const SequenceEngine& engine,
                  const std::string& text);

    OptionSession& session_;
    HostRuntime& runtime_;
    std::function<void(const SequenceProgress&)> progress_;
    std::atomic<SequenceEngine*> running_{nullptr};
};

}  // namespace vsm::host
