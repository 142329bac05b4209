#pragma once

#include <atomic>

#include "core/InstrumentLimits.h"
#include "core/NoValue.h"
#include "core/Platform.h"

namespace vsm {

// The run-state flags several subsystems read or write, one set per option
// instance. Values other threads read are atomic.
struct RunState {
    // 1 while Install runs, 0 installed, -1 after Uninstall (final).
    std::atomic<int> OptionState{0};
    Platform platformKind = Platform::Unknown;
    // SimBit flags.
    std::atomic<int> SimulationFlags{0};
    // 0 ready, 1 initializing or resetting, 2 not operational: no SDO is sent.
    std::atomic<int> SystemReadyState{2};
    // 0 none submitted, 1 controller-run sequence, 2 host-run sequence or macro.
    std::atomic<int> SequenceRunMode{0};
    std::atomic<int> MacroRunning{0};
    bool HostHasGetField = false;
    // 0 idle, 1 measuring, 2 stopped by a failure or a limit, 3 re-centering.
    std::atomic<int> MeasuringState{0};
    std::atomic<double> SampleLocation{NO_VALUE};
    // The bring-up has run to its end and not been released since.
    std::atomic<bool> ModulesConnected{false};
    InstrumentLimits Limits{};
};

// The text shown when the hardware is not ready, by SystemReadyState; empty
// when ready.
const char* RefusalText(int systemReadyState);

}  // namespace vsm
