#pragma once

#include <atomic>

#include "config/SystemSettings.h"

namespace vsm {

// The module node numbers of the settings, as the bus manager last took them;
// the callbacks read them on the library thread.
struct CanNodeNumbers {
    std::atomic<int> vsm{0}, motor{0}, oven{0}, benchex{0};

    void Update(const TSystemData& systemData) {
        vsm = systemData.NodeVSM;
        motor = systemData.NodeMOTOR;
        oven = systemData.NodeOVEN;
        benchex = systemData.NodeBENCHEX;
    }
};

}  // namespace vsm
