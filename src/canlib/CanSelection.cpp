/*
 * Converts a textual CAN bus choice to a CanSelection and back, and builds the matching transport.
 * ParseCanSelection trims the text and matches three forms, comparing prefixes case-insensitively;
 * it hands the socketcand remainder to ParseSocketcand. ResolveCanSelection picks the source: the
 * command line first, then VSM_CAN, then virtual. MakeCanTransport maps the kind to a transport
 * without opening it.
 */
#include "canlib/CanSelection.h"

#include <cstdlib>
#include <stdexcept>

#include "canlib/SocketCanTransport.h"
#include "canlib/VirtualCanBus.h"
#include "platform/NumberFormat.h"

namespace vsm::can {

std::string CanSelection::ToString() const {
    switch (kind) {
        case Kind::Virtual:
            return "virtual";
        case Kind::SocketCan:
            return "socketcan:" + interfaceName;
        case Kind::Socketcand:
            return "socketcand:" + FormatHostPort(server.host, server.port) + ":" + server.channel;
    }
    // Reached only if kind holds a value outside the three enumerators.
    return "virtual";
}

namespace {

// "HOST:PORT[:CHANNEL]"; the channel is the part after the port.
std::optional<SocketcandAddress> ParseSocketcand(std::string_view rest) {
    SocketcandAddress a;
    std::string_view hostPort = rest;
    // A bracketed host ends just after ']', any other host at the first colon. With no ']', npos +
    // 1 wraps to 0, and the next line rejects that. Example: "[::1]:29536:can0" gives hostEnd 5,
    // with rest[5] == ':'.
    const std::size_t hostEnd = rest.starts_with('[') ? rest.find(']') + 1 : rest.find(':');
    if (hostEnd == 0 || hostEnd >= rest.size() || rest[hostEnd] != ':') return std::nullopt;
    // Only a colon after the port's colon starts a channel, so "host:29536" keeps the whole text
    // as host and port.
    const std::size_t channelColon = rest.find(':', hostEnd + 1);
    if (channelColon != std::string_view::npos) {
        hostPort = rest.substr(0, channelColon);
        a.channel = std::string(rest.substr(channelColon + 1));
        if (a.channel.empty() || a.channel.size() > socketcand::kMaxChannelLength ||
            a.channel.find_first_of(" \t<>:") != std::string::npos)
            return std::nullopt;
    }
    try {
        // Parse failures from ParseHostPort become nullopt, as does port 0, so the caller reports
        // them through its one error message.
        const HostPort hp = ParseHostPort(hostPort);
        if (hp.port == 0) return std::nullopt;
        a.host = hp.host;
        a.port = hp.port;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    return a;
}

}  // namespace

CanSelection ParseCanSelection(std::string_view text) {
    const std::string_view t = Trim(text);
    const std::string lower = ToLower(t);
    if (lower == "virtual") return {};
    constexpr std::string_view prefix = "socketcan:";
    if (lower.starts_with(prefix)) {
        // The prefix is matched on the lowered copy, but the name is cut from the trimmed
        // original, so the interface name keeps its case.
        const std::string_view name = t.substr(prefix.size());
        if (!name.empty() && name.size() < 16 &&
            name.find_first_of(" \t/:") == std::string_view::npos)
            return {CanSelection::Kind::SocketCan, std::string(name), {}};
    }
    constexpr std::string_view remote = "socketcand:";
    // A socketcand address that fails to parse falls through to the exception, like an unknown
    // form.
    if (lower.starts_with(remote))
        if (const auto server = ParseSocketcand(t.substr(remote.size())))
            return {CanSelection::Kind::Socketcand, {}, *server};
    throw std::invalid_argument("unknown CAN bus '" + std::string(text) +
                                "': use 'virtual', 'socketcan:IFACE' (e.g. socketcan:can0) or "
                                "'socketcand:HOST:PORT[:CHANNEL]' (e.g. "
                                "socketcand:127.0.0.1:29536:can0)");
}

CanSelection ResolveCanSelection(const std::optional<std::string>& commandLine) {
    if (commandLine) return ParseCanSelection(*commandLine);
    // An empty VSM_CAN counts as unset and selects virtual.
    if (const char* env = std::getenv("VSM_CAN"); env != nullptr && *env != '\0')
        return ParseCanSelection(env);
    return {};
}

std::unique_ptr<ICanTransport> MakeCanTransport(const CanSelection& selection, VirtualCanBus* bus,
                                                Clock& clock) {
    if (selection.kind == CanSelection::Kind::SocketCan)
        return std::make_unique<SocketCanTransport>(selection.interfaceName, clock);
    if (selection.kind == CanSelection::Kind::Socketcand)
        return std::make_unique<SocketcandTransport>(selection.server);
    if (bus == nullptr)
        throw std::invalid_argument("virtual CAN selected but no virtual bus given");
    return bus->OpenPort("virtual");
}

}  // namespace vsm::can
