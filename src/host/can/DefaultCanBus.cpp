#include "host/can/DefaultCanBus.h"

#include <string>
#include <system_error>

#include "sim/EmulatedMotor.h"
#include "sim/SromTable.h"

namespace vsm::host {

DefaultCanBus::DefaultCanBus(Clock& clock, const std::filesystem::path& sromFolder) : bus_(clock) {
    struct Default {
        std::uint8_t node;
        const char* name;
        const char* sromFile;
    };
    auto srom = [&sromFolder](const char* file) {
        std::error_code ec;
        if (file && !sromFolder.empty() && std::filesystem::exists(sromFolder / file, ec))
            return sim::LoadSromTables(sromFolder / file);
        return sim::SromTables{};
    };
    for (const Default d :
         {Default{2, "Base Module", nullptr}, Default{8, "VSM Module", "vsm.srom"},
          Default{12, "Oven Module", "oven.srom"}}) {
        sim::ModuleNodeConfig c;
        c.nodeId = d.node;
        c.identity.deviceName = d.name;
        c.srom = srom(d.sromFile);
        nodes_.push_back(std::make_unique<sim::ModuleNode>(c));
    }
    sim::EmulatedMotorConfig motor;
    motor.nodeId = 10;
    motor.srom = srom("motor.srom");
    auto emulatedMotor = std::make_unique<sim::EmulatedMotor>(motor);
    motor_ = emulatedMotor.get();
    // In node order, as they power up.
    nodes_.insert(nodes_.begin() + 2, std::move(emulatedMotor));
    for (auto& node : nodes_) node->AttachTo(bus_);
}

// The nodes detach in their own destructors, before the bus goes.
DefaultCanBus::~DefaultCanBus() {
    nodes_.clear();
}

}  // namespace vsm::host
