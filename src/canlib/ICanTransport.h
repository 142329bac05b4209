#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "canlib/CanFrame.h"

namespace vsm::can {

// A transport could not be opened or has failed; the text says which and why.
class CanTransportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Sends and receives CAN frames on one bus. Implementations: the in-process
// VirtualCanBus port and the Linux SocketCAN transport.
class ICanTransport {
  public:
    virtual ~ICanTransport() = default;

    // "virtual", "socketcan:can0".
    virtual std::string Name() const = 0;

    // Throws CanTransportError with a readable reason when the bus cannot be
    // opened. Opening an open transport does nothing.
    virtual void Open() = 0;
    virtual void Close() = 0;

    // Any thread. False when the frame could not be queued for sending, or
    // CanTransportError with the reason.
    virtual bool Send(const CanFrame& frame) = 0;

    // One reader thread. Blocks until a frame arrives; nullopt when Interrupt
    // was called (one Interrupt ends one Receive, also one that has not begun).
    // Throws CanTransportError when the bus has failed; Close and Open may
    // then bring it back.
    virtual std::optional<CanFrame> Receive() = 0;
    // Any thread.
    virtual void Interrupt() = 0;

    // A transport may hand received frames to `receiver` on the thread that
    // put them on the bus, in bus order, instead of queuing them for Receive
    // (the in-process bus does under a virtual clock, where each hand-over to
    // the reader costs thread switches). Receive goes on as before for what is
    // still queued. The receiver must not block. Clearing it (an empty one)
    // returns once no call to it is under way; call it holding no lock the
    // receiver takes. By default frames are always queued.
    using FrameReceiver = std::function<void(const CanFrame&)>;
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink for the overrides
    virtual void SetReceiver(FrameReceiver /*receiver*/) {}
};

}  // namespace vsm::can
