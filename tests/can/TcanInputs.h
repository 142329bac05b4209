/*
 * Builds the TCAN inputs the tests share. The library, clock, status sink and system data pass
 * through as given; the ready state, simulation flags, option state and motor-fault fields are
 * taken from one RunState, and an optional trace callback is added.
 */
#pragma once

#include "can/TCAN.h"
#include "core/RunState.h"

namespace vsm::test {

// TCAN's inputs with its run-state flags taken from `run`.
inline TCanInputs TcanInputsOver(can::ICanLibrary& library, Clock& clock, StatusSink& status,
                                 TSystemData& systemData, RunState& run,
                                 std::function<void(const std::string&)> trace = {}) {
    // The trace callback is moved in; when a test omits it, it stays empty.
    return TCanInputs{.library = library,
                      .clock = clock,
                      .status = status,
                      .systemData = systemData,
                      .systemReadyState = run.SystemReadyState,
                      .simulationFlags = run.SimulationFlags,
                      .optionState = run.OptionState,
                      .motorFault = {run.MeasuringState, run.SystemReadyState, run.SampleLocation},
                      .trace = std::move(trace)};
}

}  // namespace vsm::test
