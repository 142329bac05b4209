#include "host/can/DefaultCanBus.h"

#include <string>

namespace vsm::host {

DefaultCanBus::DefaultCanBus(Clock& clock) : bus_(clock) {
    struct Default {
        std::uint8_t node;
        const char* name;
    };
    for (const Default d : {Default{2, "Base Module"}, Default{8, "VSM Module"},
                            Default{10, "Motor Module"}, Default{12, "Oven Module"}}) {
        sim::ModuleNodeConfig c;
        c.nodeId = d.node;
        c.identity.deviceName = d.name;
        auto node = std::make_unique<sim::ModuleNode>(c);
        node->AttachTo(bus_);
        nodes_.push_back(std::move(node));
    }
}

// The nodes detach in their own destructors, before the bus goes.
DefaultCanBus::~DefaultCanBus() { nodes_.clear(); }

}  // namespace vsm::host
