#pragma once

#include <atomic>

namespace vsm {

// What the magnet and the temperature control can do, as the controller last
// said. Written on the host thread before a sweep is handed over; read by the
// sweeps, the dialogs and the controller simulator.
struct InstrumentLimits {
    std::atomic<double> LowestField{-160000};  // Oe
    std::atomic<double> HighestField{160000};
    std::atomic<double> SmallestFieldStep{0.01};
    std::atomic<double> LowestFieldRate{1};  // Oe/s
    std::atomic<double> HighestFieldRate{1000};
    std::atomic<double> LowestTemperature{1.7};  // K
    std::atomic<double> HighestTemperature{400};
    std::atomic<double> SmallestTemperatureStep{0.001};
    std::atomic<double> LowestTemperatureRate{0.001};  // K/min
    std::atomic<double> HighestTemperatureRate{20};
};

}  // namespace vsm
