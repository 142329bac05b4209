#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "canlib/ICanTransport.h"
#include "canlib/SocketcandProtocol.h"
#include "platform/Clock.h"

namespace vsm::can {

// Where a socketcand server is and which of its buses to open.
struct SocketcandAddress {
    std::string host;
    std::uint16_t port = socketcand::kDefaultPort;
    std::string channel = "can0";
    bool operator==(const SocketcandAddress&) const = default;
};

// "HOST:PORT" ("[::1]:PORT" for an IPv6 address). Throws
// std::invalid_argument with the accepted form.
struct HostPort {
    std::string host;
    std::uint16_t port = 0;
};
HostPort ParseHostPort(std::string_view text);
// "127.0.0.1:29536", "[::1]:29536".
std::string FormatHostPort(const std::string& host, std::uint16_t port);

// A connected TCP socket to host:port, or CanTransportError with the reason
// (a refused connection, an unknown host, no answer within `timeout`).
int ConnectTcp(const std::string& host, std::uint16_t port, Duration timeout);

// A bus served by a socketcand server over TCP, in raw mode: every frame on
// the bus arrives; sent frames go out as "< send >". Receive waits in poll()
// on the socket and an eventfd that Interrupt writes.
class SocketcandTransport final : public ICanTransport {
  public:
    // Makes the connection: the real one is ConnectTcp; tests hand in one
    // end of a socket pair.
    using Connector = std::function<int(const SocketcandAddress&, Duration timeout)>;
    // How long Open waits for the connection and each answer of the greeting.
    static constexpr Duration kOpenTimeout = Milliseconds(5000);

    SocketcandTransport(SocketcandAddress address, Connector connector = {},
                        Duration openTimeout = kOpenTimeout);
    ~SocketcandTransport() override;

    // "socketcand:HOST:PORT:CHANNEL".
    std::string Name() const override;
    // Connects and goes through the greeting: "< hi >", "< open CHANNEL >",
    // "< ok >", "< rawmode >", "< ok >". Clear errors for a refused
    // connection, a server that refuses the bus, and a garbled or missing
    // answer.
    void Open() override;
    void Close() override;
    // False when closed; CanTransportError when the connection is lost.
    bool Send(const CanFrame& frame) override;
    // Data frames, and bus-off / restarted error frames as `busState`
    // frames. CanTransportError when the server closes the connection,
    // reports an error, or sends text that is not the protocol.
    std::optional<CanFrame> Receive() override;
    void Interrupt() override;

  private:
    // Reads what the socket has into the reader; false when woken.
    bool ReadSome(int socket, Duration timeout);
    socketcand::Element Expect(int socket, const std::string& what);
    void WriteAll(int socket, const std::string& text);

    const SocketcandAddress address_;
    const Connector connector_;
    const Duration openTimeout_;
    const int wake_;
    mutable std::mutex mutex_;  // guards the descriptor against Close, and writes
    int socket_ = -1;
    socketcand::ElementReader reader_;  // the receiving thread's (Open's before)
};

}  // namespace vsm::can
