#include "canlib/VirtualCanBus.h"

#include <algorithm>

#include "platform/VirtualClock.h"

namespace vsm::can {

VirtualCanBus::VirtualCanBus(Clock& clock)
    : clock_(clock), direct_(dynamic_cast<VirtualClock*>(&clock) != nullptr) {}

VirtualCanBus::~VirtualCanBus() = default;

void VirtualCanBus::Attach(IVirtualCanDevice& device) {
    auto g = Lock();
    if (std::find(devices_.begin(), devices_.end(), &device) == devices_.end())
        devices_.push_back(&device);
    for (VirtualCanPort* p : ports_) p->Kick();
}

void VirtualCanBus::Detach(IVirtualCanDevice& device) {
    auto g = Lock();
    std::erase(devices_, &device);
    std::erase_if(pending_, [&](const auto& p) { return p.second == &device; });
}

std::unique_ptr<VirtualCanPort> VirtualCanBus::OpenPort(std::string name) {
    auto g = Lock();
    std::unique_ptr<VirtualCanPort> port(new VirtualCanPort(*this, std::move(name)));
    ports_.push_back(port.get());
    return port;
}

void VirtualCanBus::RemovePort(VirtualCanPort* port) {
    auto g = Lock();
    std::erase(ports_, port);
    std::erase_if(pending_, [&](const auto& p) { return p.second == port; });
}

void VirtualCanBus::SetFilter(FrameFilter filter) {
    auto g = Lock();
    filter_ = std::move(filter);
}

std::uint64_t VirtualCanBus::FrameCount() const {
    auto g = Lock();
    return frames_;
}

Duration VirtualCanBus::NextDue() const {
    auto g = Lock();
    Duration due = kNoDeadline;
    for (const IVirtualCanDevice* d : devices_) due = std::min(due, d->NextDue());
    return due;
}

void VirtualCanBus::SetDirectDelivery(bool on) {
    auto g = Lock();
    direct_ = on;
}

bool VirtualCanBus::DirectDelivery() const {
    auto g = Lock();
    return direct_;
}

void VirtualCanBus::Transmit(const CanFrame& frame, const void* sender) {
    auto g = Lock();
    CanFrame f = frame;
    if (filter_ && !filter_(f)) return;
    ++frames_;
    pending_.emplace_back(f, sender);
    // A device transmitting from inside a delivery only queues: the outermost
    // caller delivers, so frames keep their order and handlers never nest.
    if (!pumping_) DeliverPending();
}

void VirtualCanBus::Pump() {
    auto g = Lock();
    if (pumping_) return;
    const Duration now = clock_.Now();
    pumping_ = true;
    try {
        const auto devices = devices_;
        for (IVirtualCanDevice* d : devices) {
            if (std::find(devices_.begin(), devices_.end(), d) == devices_.end()) continue;
            if (d->NextDue() <= now) d->OnTime(now);
        }
    } catch (...) {
        pumping_ = false;
        throw;
    }
    pumping_ = false;
    DeliverPending();
}

void VirtualCanBus::DeliverPending() {
    pumping_ = true;
    try {
        while (!pending_.empty()) {
            auto [frame, sender] = pending_.front();
            pending_.pop_front();
            const Duration now = clock_.Now();
            const auto devices = devices_;
            for (IVirtualCanDevice* d : devices) {
                if (d == sender) continue;
                // A handler may have detached another device meanwhile.
                if (std::find(devices_.begin(), devices_.end(), d) == devices_.end()) continue;
                d->OnFrame(frame, now);
            }
            for (VirtualCanPort* p : ports_)
                if (p != sender) p->Deliver(frame);
        }
    } catch (...) {
        pumping_ = false;
        throw;
    }
    pumping_ = false;
}

void VirtualCanBus::Reschedule() {
    auto g = Lock();
    for (VirtualCanPort* p : ports_) p->Kick();
}

VirtualCanPort::VirtualCanPort(VirtualCanBus& bus, std::string name)
    : bus_(bus), name_(std::move(name)) {}

VirtualCanPort::~VirtualCanPort() {
    bus_.RemovePort(this);
}

void VirtualCanPort::Open() {
    std::lock_guard g(mutex_);
    open_ = true;
}

void VirtualCanPort::Close() {
    std::lock_guard g(mutex_);
    open_ = false;
    queue_.clear();
    readerHolding_ = false;
}

void VirtualCanPort::SetReceiver(FrameReceiver receiver) {
    // Under the bus lock no delivery is under way, so the old receiver is not
    // running when this returns.
    auto bus = bus_.Lock();
    std::lock_guard g(mutex_);
    receiver_ = std::move(receiver);
}

bool VirtualCanPort::Send(const CanFrame& frame) {
    {
        std::lock_guard g(mutex_);
        if (!open_) return false;
    }
    bus_.Transmit(frame, this);
    return true;
}

void VirtualCanPort::Deliver(const CanFrame& frame) {
    {
        std::lock_guard g(mutex_);
        if (!open_) return;
        // Straight to the receiver only behind everything the reader has had:
        // frames keep bus order across the two ways.
        const bool direct = receiver_ && bus_.direct_ && queue_.empty() && !readerHolding_;
        if (!direct) {
            if (queue_.size() >= kQueueLimit) {
                queue_.pop_front();
                ++dropped_;
            }
            queue_.push_back(frame);
            bus_.GetClock().Notify(cv_);
            return;
        }
    }
    // The bus lock keeps receiver_ and serialises the calls from all senders.
    receiver_(frame);
}

std::optional<CanFrame> VirtualCanPort::PopLocked() {
    if (queue_.empty()) return std::nullopt;
    CanFrame f = queue_.front();
    queue_.pop_front();
    readerHolding_ = true;
    return f;
}

void VirtualCanPort::Kick() {
    std::lock_guard g(mutex_);
    kicked_ = true;
    bus_.GetClock().Notify(cv_);
}

void VirtualCanPort::Interrupt() {
    std::lock_guard g(mutex_);
    ++interrupts_;
    bus_.GetClock().Notify(cv_);
}

bool VirtualCanPort::ReaderIdle() const {
    std::lock_guard g(mutex_);
    return readerWaiting_ && queue_.empty();
}

std::size_t VirtualCanPort::Dropped() const {
    std::lock_guard g(mutex_);
    return dropped_;
}

std::optional<CanFrame> VirtualCanPort::TryReceive() {
    {
        // Back for more: whatever the reader took before has been handled.
        std::lock_guard g(mutex_);
        readerHolding_ = false;
    }
    bus_.Pump();
    std::lock_guard g(mutex_);
    return PopLocked();
}

// The receiving thread drives the bus: it runs the devices' timers, then
// sleeps through the clock until a frame, an interrupt, or the next due time.
std::optional<CanFrame> VirtualCanPort::Receive() {
    {
        // Back for more: whatever the reader took before has been handled.
        std::lock_guard g(mutex_);
        readerHolding_ = false;
    }
    for (;;) {
        bus_.Pump();
        // Read before taking our lock: the bus lock is taken before ours.
        const Duration due = bus_.NextDue();
        std::unique_lock lock(mutex_);
        if (auto f = PopLocked()) return f;
        if (interrupts_ > 0) {
            --interrupts_;
            return std::nullopt;
        }
        if (!open_) throw CanTransportError(name_ + ": receive on a closed port");
        if (kicked_) {
            kicked_ = false;
            continue;
        }
        Clock& clock = bus_.GetClock();
        readerWaiting_ = true;
        // With no device due, `due` is kNoDeadline: a wait for a frame only.
        if (clock.Now() < due) clock.WaitUntil(lock, cv_, due);
        readerWaiting_ = false;
        kicked_ = false;
    }
}

}  // namespace vsm::can
