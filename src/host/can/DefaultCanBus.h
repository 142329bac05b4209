#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "canlib/VirtualCanBus.h"
#include "sim/ModuleNode.h"

namespace vsm::host {

// The virtual bus the host offers until the module emulators exist: one
// emulated module node at each default module node number (base module 2,
// VSM 8, motor 10, oven 12). Host thread.
class DefaultCanBus {
  public:
    // `sromFolder`, when given, holds the emulated modules' SROM tables:
    // "vsm.srom" (node 8), "motor.srom" (node 10) and "oven.srom" (node 12).
    explicit DefaultCanBus(Clock& clock, const std::filesystem::path& sromFolder = {});
    ~DefaultCanBus();
    can::VirtualCanBus& Bus() { return bus_; }

  private:
    can::VirtualCanBus bus_;
    std::vector<std::unique_ptr<sim::ModuleNode>> nodes_;
};

}  // namespace vsm::host
