#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "canlib/ICanTransport.h"
#include "canlib/SocketcandTransport.h"
#include "platform/Clock.h"

namespace vsm::can {

class VirtualCanBus;

// Which bus the option talks to: the in-process virtual bus with emulated
// modules, a real adapter through SocketCAN, or a bus a socketcand server
// offers over the network.
struct CanSelection {
    enum class Kind { Virtual, SocketCan, Socketcand };
    Kind kind = Kind::Virtual;
    std::string interfaceName;   // SocketCan only
    SocketcandAddress server{};  // Socketcand only

    std::string ToString() const;
    bool operator==(const CanSelection&) const = default;
};

// "virtual", "socketcan:IFACE" or "socketcand:HOST:PORT[:CHANNEL]" (channel
// can0 when not given; an IPv6 host in brackets); case-insensitive prefix.
// Throws std::invalid_argument with the accepted forms for anything else.
CanSelection ParseCanSelection(std::string_view text);

// The command-line value when given, else VSM_CAN, else virtual.
CanSelection ResolveCanSelection(const std::optional<std::string>& commandLine);

// A transport for the selection; a virtual one is a port on `bus`, which
// must then be given. A real one paces its sends on `clock`. The transport is
// not opened yet.
std::unique_ptr<ICanTransport> MakeCanTransport(const CanSelection& selection, VirtualCanBus* bus,
                                                Clock& clock);

}  // namespace vsm::can
