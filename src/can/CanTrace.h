#pragma once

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

// The bus manager's trace list, gated by the settings' TraceMode as it is at
// each line. Any thread.
class CanTrace {
  public:
    using Sink = std::function<void(const std::string&)>;
    CanTrace(const TSystemData& systemData, Sink sink)
        : systemData_(systemData), sink_(std::move(sink)) {}

    bool On(int bits) const { return (systemData_.TraceMode & bits) != 0 && sink_; }
    void operator()(const std::string& line) const {
        if (sink_) sink_(line);
    }

  private:
    const TSystemData& systemData_;
    Sink sink_;
};

}  // namespace vsm
