#include "canlib/CanSelection.h"

#include <cstdlib>
#include <stdexcept>

#include "canlib/SocketCanTransport.h"
#include "canlib/VirtualCanBus.h"
#include "platform/NumberFormat.h"

namespace vsm::can {

std::string CanSelection::ToString() const {
    return kind == Kind::Virtual ? "virtual" : "socketcan:" + interfaceName;
}

CanSelection ParseCanSelection(std::string_view text) {
    const std::string_view t = Trim(text);
    const std::string lower = ToLower(t);
    if (lower == "virtual") return {};
    constexpr std::string_view prefix = "socketcan:";
    if (lower.starts_with(prefix)) {
        const std::string_view name = t.substr(prefix.size());
        if (!name.empty() && name.size() < 16 &&
            name.find_first_of(" \t/:") == std::string_view::npos)
            return {CanSelection::Kind::SocketCan, std::string(name)};
    }
    throw std::invalid_argument("unknown CAN bus '" + std::string(text) +
                                "': use 'virtual' or 'socketcan:IFACE' (e.g. socketcan:can0)");
}

CanSelection ResolveCanSelection(const std::optional<std::string>& commandLine) {
    if (commandLine) return ParseCanSelection(*commandLine);
    if (const char* env = std::getenv("VSM_CAN"); env != nullptr && *env != '\0')
        return ParseCanSelection(env);
    return {};
}

std::unique_ptr<ICanTransport> MakeCanTransport(const CanSelection& selection, VirtualCanBus* bus,
                                                Clock& clock) {
    if (selection.kind == CanSelection::Kind::SocketCan)
        return std::make_unique<SocketCanTransport>(selection.interfaceName, clock);
    if (bus == nullptr)
        throw std::invalid_argument("virtual CAN selected but no virtual bus given");
    return bus->OpenPort("virtual");
}

}  // namespace vsm::can
