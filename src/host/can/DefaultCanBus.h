#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "canlib/VirtualCanBus.h"
#include "sim/EmulatedMotor.h"
#include "sim/ModuleNode.h"

namespace vsm::host {

// The virtual bus the host offers: one emulated module node at each default
// module node number (base module 2, VSM 8, motor 10, oven 12); the motor is
// the emulated motor with its rod, the others plain module nodes until their
// emulators exist. Host thread.
class DefaultCanBus {
  public:
    // `sromFolder`, when given, holds the emulated modules' SROM tables:
    // "vsm.srom" (node 8), "motor.srom" (node 10) and "oven.srom" (node 12).
    explicit DefaultCanBus(Clock& clock, const std::filesystem::path& sromFolder = {});
    ~DefaultCanBus();
    can::VirtualCanBus& Bus() { return bus_; }
    // The emulated motor (node 10): its rod feeds the other emulators.
    sim::EmulatedMotor& Motor() { return *motor_; }

  private:
    can::VirtualCanBus bus_;
    std::vector<std::unique_ptr<sim::ModuleNode>> nodes_;
    sim::EmulatedMotor* motor_ = nullptr;
};

}  // namespace vsm::host
