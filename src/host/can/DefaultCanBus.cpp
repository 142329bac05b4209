#include "host/can/DefaultCanBus.h"

#include <string>
#include <system_error>

#include "sim/SromTable.h"

namespace vsm::host {

DefaultCanBus::DefaultCanBus(Clock& clock, const std::filesystem::path& sromFolder) : bus_(clock) {
    struct Default {
        std::uint8_t node;
        const char* name;
        const char* sromFile;
    };
    for (const Default d :
         {Default{2, "Base Module", nullptr}, Default{8, "VSM Module", "vsm.srom"},
          Default{10, "Motor Module", "motor.srom"}, Default{12, "Oven Module", "oven.srom"}}) {
        sim::ModuleNodeConfig c;
        c.nodeId = d.node;
        c.identity.deviceName = d.name;
        std::error_code ec;
        if (d.sromFile && !sromFolder.empty() &&
            std::filesystem::exists(sromFolder / d.sromFile, ec))
            c.srom = sim::LoadSromTables(sromFolder / d.sromFile);
        auto node = std::make_unique<sim::ModuleNode>(c);
        node->AttachTo(bus_);
        nodes_.push_back(std::move(node));
    }
}

// The nodes detach in their own destructors, before the bus goes.
DefaultCanBus::~DefaultCanBus() {
    nodes_.clear();
}

}  // namespace vsm::host
