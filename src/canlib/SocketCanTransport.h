#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "canlib/ICanTransport.h"

struct can_frame;

namespace vsm::can {

// Framing between our CanFrame and the kernel's struct can_frame, apart from
// the socket so it can be tested on a kernel without CAN.
void EncodeSocketCanFrame(const CanFrame& in, can_frame& out);
// nullopt for error frames and frames with a DLC above 8, which the bus
// cannot have produced as data.
std::optional<CanFrame> DecodeSocketCanFrame(const can_frame& in);

// A raw CAN socket on a Linux network interface ("can0"): real adapters
// through SocketCAN. Receive waits in poll() on the socket and an eventfd
// that Interrupt writes, so it never waits on time.
class SocketCanTransport final : public ICanTransport {
  public:
    explicit SocketCanTransport(std::string interfaceName);
    ~SocketCanTransport() override;

    std::string Name() const override { return "socketcan:" + interface_; }
    // Clear errors for: no such interface, an interface that is not CAN, a
    // kernel without SocketCAN, and a socket that cannot be bound.
    void Open() override;
    void Close() override;
    bool Send(const CanFrame& frame) override;
    std::optional<CanFrame> Receive() override;
    void Interrupt() override;

  private:
    const std::string interface_;
    mutable std::mutex mutex_;  // guards the descriptors against Close
    int socket_ = -1;
    int wake_ = -1;
};

}  // namespace vsm::can
