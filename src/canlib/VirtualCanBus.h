#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "canlib/ICanTransport.h"
#include "platform/Clock.h"

namespace vsm::can {

class VirtualCanBus;

// A participant the bus drives: an emulated node. It runs no thread of its own.
// The bus calls it under the bus lock on whichever thread is driving the bus
// (a receiving port, a sender, or a test calling Pump); it must not block. It
// puts frames on the bus with VirtualCanBus::Transmit.
class IVirtualCanDevice {
  public:
    virtual ~IVirtualCanDevice() = default;
    // A frame sent by another participant.
    virtual void OnFrame(const CanFrame& frame, Duration now) = 0;
    // Called when `now` has reached NextDue().
    virtual void OnTime(Duration now) = 0;
    // When the device next wants OnTime; Duration::max() for never.
    virtual Duration NextDue() const = 0;
};

class VirtualCanPort;

// An in-process CAN bus. Every frame reaches every other participant: the
// attached devices (emulated nodes) and the open ports (masters, listeners).
// Delivery is immediate and in order, on the thread that sent the frame; time
// comes from the shared clock and nothing waits in real time: a port waiting
// in Receive sleeps through the clock until a frame arrives or a device's next
// due time, and runs the devices' timers.
//
// A port whose owner gave a receiver (ICanTransport::SetReceiver) gets its
// frames handed straight to it on the sending thread, once it has taken
// everything queued before, when direct delivery is on: by default under a
// VirtualClock, where a hand-over to the reader's thread is most of the cost
// of an SDO. Otherwise they queue for Receive.
class VirtualCanBus {
  public:
    explicit VirtualCanBus(Clock& clock);
    ~VirtualCanBus();
    VirtualCanBus(const VirtualCanBus&) = delete;
    VirtualCanBus& operator=(const VirtualCanBus&) = delete;

    Clock& GetClock() const { return clock_; }

    // The device stays attached until Detach; it must outlive its attachment.
    void Attach(IVirtualCanDevice& device);
    void Detach(IVirtualCanDevice& device);

    // A transport on this bus for a master or a listener. The port must not
    // outlive the bus.
    std::unique_ptr<VirtualCanPort> OpenPort(std::string name = "virtual");

    // Puts a frame on the bus from `sender` (a device or a port, which does not
    // receive it back). Any thread; devices call it from their handlers too.
    void Transmit(const CanFrame& frame, const void* sender);

    // Runs devices whose time has come and delivers what they send. Ports call
    // it while receiving; single-threaded tests call it after moving the clock.
    void Pump();

    // Devices call this when their NextDue changed outside a bus call, so a
    // waiting port re-plans its wait. Any thread.
    void Reschedule();

    // The bus lock. Devices hold it in their public methods, so a test thread
    // and the thread driving the bus never touch a device at the same time.
    std::unique_lock<std::recursive_mutex> Lock() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }

    // Fault injection on the wire: the filter sees every frame before delivery
    // and may change it; returning false drops it.
    using FrameFilter = std::function<bool(CanFrame& frame)>;
    void SetFilter(FrameFilter filter);

    // Frames put on the bus so far (dropped ones excluded).
    std::uint64_t FrameCount() const;

    // The earliest NextDue of the attached devices.
    Duration NextDue() const;

    void SetDirectDelivery(bool on);
    bool DirectDelivery() const;

  private:
    friend class VirtualCanPort;
    void RemovePort(VirtualCanPort* port);
    void DeliverPending();  // bus lock held

    Clock& clock_;
    mutable std::recursive_mutex mutex_;
    std::vector<IVirtualCanDevice*> devices_;
    std::vector<VirtualCanPort*> ports_;
    std::deque<std::pair<CanFrame, const void*>> pending_;
    bool pumping_ = false;
    FrameFilter filter_;
    std::uint64_t frames_ = 0;
    bool direct_;
};

// A master's (or listener's) connection to a VirtualCanBus.
class VirtualCanPort final : public ICanTransport {
  public:
    // Frames kept for a reader that does not read; older ones are dropped.
    static constexpr std::size_t kQueueLimit = 65536;

    ~VirtualCanPort() override;

    std::string Name() const override { return name_; }
    void Open() override;
    void Close() override;
    bool Send(const CanFrame& frame) override;
    std::optional<CanFrame> Receive() override;
    void Interrupt() override;
    void SetReceiver(FrameReceiver receiver) override;

    // Without waiting: the next frame, if one has arrived.
    std::optional<CanFrame> TryReceive();
    std::size_t Dropped() const;
    // True while the reader waits in Receive with nothing queued: every frame
    // that reached this port has been taken. Tests use it to move the clock
    // only when the whole system waits on it.
    bool ReaderIdle() const;

  private:
    friend class VirtualCanBus;
    VirtualCanPort(VirtualCanBus& bus, std::string name);
    void Deliver(const CanFrame& frame);  // bus lock held
    void Kick();
    std::optional<CanFrame> PopLocked();

    VirtualCanBus& bus_;
    const std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<CanFrame> queue_;
    bool open_ = false;
    bool kicked_ = false;
    bool readerWaiting_ = false;
    // The reader holds a frame it took and has not yet come back: a frame
    // handed over directly now would overtake it.
    bool readerHolding_ = false;
    // Written under the bus lock and mutex_, so either one makes reading safe.
    FrameReceiver receiver_;
    int interrupts_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace vsm::can
