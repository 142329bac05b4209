#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "config/SystemSettings.h"

namespace vsm {

// Trace bits of TraceMode the bus manager looks at.
namespace CanTraceBit {
constexpr int Vsm = 2;
constexpr int Motor = 4;
constexpr int Any = ~0;
}  // namespace CanTraceBit

// The settings the callbacks read on the library thread, copied from the
// settings record on the host thread (TCAN::UpdateSettings), so that no
// callback reads the record while the host thread rewrites it. Any thread.
struct CanSwitches {
    std::atomic<int> traceMode{0};
    std::atomic<bool> twoAxis{false};
    std::atomic<bool> simPsuPdo{false};

    void Update(const TSystemData& systemData) {
        traceMode = systemData.TraceMode;
        twoAxis = systemData.TwoAxis != 0;
        simPsuPdo = systemData.SimPsuPdo == 1;
    }
};

// The bus manager's trace list, gated by TraceMode as it is at each line.
// Any thread.
class CanTrace {
  public:
    using Sink = std::function<void(const std::string&)>;
    CanTrace(const CanSwitches& switches, Sink sink)
        : switches_(switches), sink_(std::move(sink)) {}

    bool On(int bits) const { return (switches_.traceMode.load() & bits) != 0 && sink_; }
    void operator()(const std::string& line) const {
        if (sink_) sink_(line);
    }

  private:
    const CanSwitches& switches_;
    Sink sink_;
};

}  // namespace vsm
