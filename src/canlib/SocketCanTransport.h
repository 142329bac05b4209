#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "canlib/ICanTransport.h"
#include "platform/Clock.h"

struct can_frame;

namespace vsm::can {

// Framing between our CanFrame and the kernel's struct can_frame, apart from
// the socket so it can be tested on a kernel without CAN.
void EncodeSocketCanFrame(const CanFrame& in, can_frame& out);
// nullopt for error frames and frames with a DLC above 8, which the bus
// cannot have produced as data.
std::optional<CanFrame> DecodeSocketCanFrame(const can_frame& in);
// The adapter's state change an error frame reports (bus-off,
// error-passive, back to error-active); nullopt for other frames and errors.
std::optional<CanBusState> DecodeSocketCanBusState(const can_frame& in);

// The operating-system calls of the transport, so that its handling of a
// full transmit queue, a failing socket and error frames can be tested with a
// fake socket. Errors come back as errno values.
class SocketCanIo {
  public:
    virtual ~SocketCanIo() = default;
    // A raw CAN socket bound to the interface, with bus-state error frames
    // switched on. Throws CanTransportError with a readable reason.
    virtual int Open(const std::string& interfaceName) = 0;
    virtual void Close(int socket) = 0;
    // 0 sent, else the errno.
    virtual int Write(int socket, const can_frame& frame) = 0;
    enum class Ready { Frame, Woken, Failed };
    // Waits for a frame or Wake; Failed fills `error`.
    virtual Ready Wait(int socket, int& error) = 0;
    // 0 with the frame, else the errno.
    virtual int Read(int socket, can_frame& frame) = 0;
    // Ends one Wait, also one not yet begun. Any thread.
    virtual void Wake() = 0;
};

// The real calls: socket, bind, write, poll on the socket and an eventfd.
std::unique_ptr<SocketCanIo> MakeSystemSocketCanIo();

// A raw CAN socket on a Linux network interface ("can0"): real adapters
// through SocketCAN. Receive waits in poll() on the socket and an eventfd
// that Interrupt writes, so it never waits on time.
class SocketCanTransport final : public ICanTransport {
  public:
    // A refused write (the interface's transmit queue full) is tried again
    // this many times, kSendPause apart on `clock`.
    static constexpr int kSendAttempts = 50;
    static constexpr Duration kSendPause = Milliseconds(2);

    SocketCanTransport(std::string interfaceName, Clock& clock,
                       std::unique_ptr<SocketCanIo> io = MakeSystemSocketCanIo());
    ~SocketCanTransport() override;

    std::string Name() const override { return "socketcan:" + interface_; }
    // Clear errors for: no such interface, an interface that is not CAN, a
    // kernel without SocketCAN, and a socket that cannot be bound.
    void Open() override;
    void Close() override;
    // Throws CanTransportError when the frame was refused for good (the
    // queue stayed full, the interface is down).
    bool Send(const CanFrame& frame) override;
    // Data frames, and the adapter's bus-state changes as frames with
    // `busState` set.
    std::optional<CanFrame> Receive() override;
    void Interrupt() override;

  private:
    const std::string interface_;
    Clock& clock_;
    const std::unique_ptr<SocketCanIo> io_;
    mutable std::mutex mutex_;  // guards the descriptor against Close
    int socket_ = -1;
};

}  // namespace vsm::can
