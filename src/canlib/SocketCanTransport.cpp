/*
 * Connects ICanTransport to a Linux raw CAN socket. The Encode and Decode functions convert
 * between CanFrame and the kernel's can_frame, and they turn error frames into bus-state reports.
 * SystemSocketCanIo makes the system calls and keeps a nonblocking eventfd that poll watches
 * beside the socket, so Interrupt can end a blocked Receive. SocketCanTransport guards its
 * descriptor with a mutex. Send retries while the kernel's transmit queue is full, pausing on the
 * injected Clock, and Receive loops through wait, read and decode, dropping frames it cannot use.
 * Send returns false on a closed transport, and Receive throws.
 */
#include "canlib/SocketCanTransport.h"

#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vsm::can {

void EncodeSocketCanFrame(const CanFrame& in, can_frame& out) {
    // Zeroing first leaves the unused data bytes and the reserved fields at zero in what is
    // written.
    std::memset(&out, 0, sizeof out);
    // Extended identifiers keep 29 bits and get the EFF flag. Standard ones keep 11 bits, so a
    // standard 0x801 goes out as 0x001.
    out.can_id = in.extended ? ((in.id & CAN_EFF_MASK) | CAN_EFF_FLAG) : (in.id & CAN_SFF_MASK);
    if (in.rtr) out.can_id |= CAN_RTR_FLAG;
    // The length is capped at 8 so the copy never runs past the 8-byte data array.
    out.len = std::min<std::uint8_t>(in.dlc, CAN_MAX_DLEN);
    std::copy_n(in.data.begin(), out.len, out.data);
}

std::optional<CanFrame> DecodeSocketCanFrame(const can_frame& in) {
    // Error frames belong to DecodeSocketCanBusState, which Receive tries first.
    if (in.can_id & CAN_ERR_FLAG) return std::nullopt;
    if (in.len > CAN_MAX_DLEN) return std::nullopt;
    CanFrame f;
    f.extended = in.can_id & CAN_EFF_FLAG;
    f.rtr = in.can_id & CAN_RTR_FLAG;
    f.id = in.can_id & (f.extended ? CAN_EFF_MASK : CAN_SFF_MASK);
    f.dlc = in.len;
    // An RTR frame carries a length but no data, so its data stays at the default.
    if (!f.rtr) std::copy_n(in.data, f.dlc, f.data.begin());
    return f;
}

std::optional<CanBusState> DecodeSocketCanBusState(const can_frame& in) {
    if (!(in.can_id & CAN_ERR_FLAG)) return std::nullopt;
    // Bus-off is checked first and wins over any controller bits in the same frame.
    if (in.can_id & CAN_ERR_BUSOFF) return CanBusState::BusOff;
    if (in.can_id & CAN_ERR_CRTL) {
        // For controller errors, byte 1 carries the controller status bits.
        const std::uint8_t c = in.data[1];
        // Either direction going passive counts as error-passive. Status bits that are neither
        // passive nor active fall through to the restart check.
        if (c & (CAN_ERR_CRTL_RX_PASSIVE | CAN_ERR_CRTL_TX_PASSIVE))
            return CanBusState::ErrorPassive;
        if (c & CAN_ERR_CRTL_ACTIVE) return CanBusState::ErrorActive;
    }
    // A restart after bus-off puts the controller back into error-active.
    if (in.can_id & CAN_ERR_RESTARTED) return CanBusState::ErrorActive;
    return std::nullopt;
}

namespace {

std::string Errno(int e) {
    return std::string(std::strerror(e));
}

class SystemSocketCanIo final : public SocketCanIo {
  public:
    // A failed eventfd leaves wake_ negative, and Open reports that failure. Nonblocking means the
    // drain in Wait never stalls.
    SystemSocketCanIo() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~SystemSocketCanIo() override {
        if (wake_ >= 0) ::close(wake_);
    }

    int Open(const std::string& interfaceName) override {
        const std::string name = "socketcan:" + interfaceName;
        // Without the eventfd, a Receive could not be interrupted, so Open refuses.
        if (wake_ < 0) throw CanTransportError(name + ": eventfd: " + Errno(errno));
        // IFNAMSIZ counts the terminator, so the name must be at least one character shorter.
        if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ)
            throw CanTransportError(name + ": invalid interface name");
        const unsigned index = if_nametoindex(interfaceName.c_str());
        if (index == 0)
            throw CanTransportError(name + ": no network interface named '" + interfaceName +
                                    "' (create and bring it up, e.g. 'ip link set " +
                                    interfaceName + " up type can bitrate 500000')");
        // The interface exists: make sure it is a CAN interface before asking
        // the kernel for a CAN socket, so "lo" gets a clear answer on any kernel.
        {
            // The hardware-type ioctl works on an ordinary datagram socket. If the probe socket or
            // the ioctl fails, this check is skipped and the CAN socket itself decides.
            const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (probe >= 0) {
                ifreq ifr{};
                std::strncpy(ifr.ifr_name, interfaceName.c_str(), IFNAMSIZ - 1);
                const bool ok = ::ioctl(probe, SIOCGIFHWADDR, &ifr) == 0;
                ::close(probe);
                if (ok && ifr.ifr_hwaddr.sa_family != ARPHRD_CAN)
                    throw CanTransportError(name + ": '" + interfaceName +
                                            "' is not a CAN interface");
            }
        }
        const int s = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
        if (s < 0) {
            const int e = errno;
            if (e == EAFNOSUPPORT || e == EPROTONOSUPPORT)
                throw CanTransportError(name + ": this kernel has no SocketCAN support (" +
                                        Errno(e) + "; load the can and can_raw modules)");
            throw CanTransportError(name + ": cannot create a CAN socket: " + Errno(e));
        }
        // Bus-off and the controller's state changes arrive as error frames.
        const can_err_mask_t errors = CAN_ERR_BUSOFF | CAN_ERR_CRTL | CAN_ERR_RESTARTED;
        ::setsockopt(s, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof errors);
        sockaddr_can addr{};
        addr.can_family = AF_CAN;
        addr.can_ifindex = static_cast<int>(index);
        if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
            // errno is saved before close, which may overwrite it.
            const int e = errno;
            ::close(s);
            throw CanTransportError(name + ": cannot bind to '" + interfaceName + "': " + Errno(e));
        }
        return s;
    }
    void Close(int socket) override { ::close(socket); }
    int Write(int socket, const can_frame& frame) override {
        const ssize_t n = ::write(socket, &frame, sizeof frame);
        if (n == static_cast<ssize_t>(sizeof frame)) return 0;
        // A short positive write is reported as EIO, because only a whole can_frame counts as
        // sent.
        return n < 0 ? errno : EIO;
    }
    Ready Wait(int socket, int& error) override {
        for (;;) {
            // The array is rebuilt on each pass so revents start cleared.
            pollfd fds[2] = {{socket, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {  // check-clock: allow (real bus, refused on virtual time)
                if (errno == EINTR) continue;
                error = errno;
                return Ready::Failed;
            }
            // The wake descriptor is tested before the socket, so Interrupt wins even when a frame
            // is also ready. Reading resets the counter to zero, so the next Wait blocks again.
            if (fds[1].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
                return Ready::Woken;
            }
            if (fds[0].revents & POLLIN) return Ready::Frame;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                int e = 0;
                socklen_t len = sizeof e;
                ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &e, &len);
                // SO_ERROR supplies the pending socket error. If there is none, ENETDOWN stands
                // for the failure.
                error = e != 0 ? e : ENETDOWN;
                return Ready::Failed;
            }
        }
    }
    int Read(int socket, can_frame& frame) override {
        const ssize_t n = ::read(socket, &frame, sizeof frame);
        if (n == static_cast<ssize_t>(sizeof frame)) return 0;
        // A short read is reported as EAGAIN, and Receive then loops back to Wait.
        return n < 0 ? errno : EAGAIN;  // a short read is skipped
    }
    void Wake() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

  private:
    const int wake_;
};

}  // namespace

std::unique_ptr<SocketCanIo> MakeSystemSocketCanIo() {
    return std::make_unique<SystemSocketCanIo>();
}

SocketCanTransport::SocketCanTransport(std::string interfaceName, Clock& clock,
                                       std::unique_ptr<SocketCanIo> io)
    : interface_(std::move(interfaceName)), clock_(clock), io_(std::move(io)) {}

SocketCanTransport::~SocketCanTransport() {
    // The destructor closes the socket through Close, under the mutex like any other call.
    Close();
}

void SocketCanTransport::Open() {
    std::lock_guard g(mutex_);
    // Open on an open transport does nothing.
    if (socket_ >= 0) return;
    // If io_->Open throws, socket_ stays -1 and the transport remains closed.
    socket_ = io_->Open(interface_);
}

void SocketCanTransport::Close() {
    std::lock_guard g(mutex_);
    if (socket_ >= 0) io_->Close(socket_);
    // Resetting to -1 makes a later Send return false and a later Receive throw.
    socket_ = -1;
}

bool SocketCanTransport::Send(const CanFrame& frame) {
    can_frame raw;
    EncodeSocketCanFrame(frame, raw);
    int error = 0;
    // The mutex is held only around each write, so Close and Receive are not blocked during the
    // pauses. 50 attempts with 49 pauses of 2 ms wait about 98 ms before giving up.
    for (int attempt = 1; attempt <= kSendAttempts; ++attempt) {
        {
            std::lock_guard g(mutex_);
            if (socket_ < 0) return false;
            error = io_->Write(socket_, raw);
        }
        if (error == 0) return true;
        // A real interface queues few frames (10 by default) and refuses more
        // until the bus has taken some.
        if (error != ENOBUFS && error != EAGAIN) break;
        // There is no pause after the last attempt.
        if (attempt < kSendAttempts) clock_.SleepFor(kSendPause);
    }
    if (error == ENOBUFS || error == EAGAIN)
        throw CanTransportError(Name() + ": the transmit queue stayed full (" + Errno(error) +
                                "); is anything else on the bus?");
    throw CanTransportError(Name() + ": send: " + Errno(error));
}

void SocketCanTransport::Interrupt() {
    // No lock is taken: Wake touches only the eventfd, so any thread can call it during a blocked
    // Receive.
    io_->Wake();
}

std::optional<CanFrame> SocketCanTransport::Receive() {
    for (;;) {
        int s;
        {
            std::lock_guard g(mutex_);
            // The descriptor is copied under the lock, and the wait then runs without it, so Send
            // and Close are not held off while Receive blocks.
            s = socket_;
        }
        if (s < 0) throw CanTransportError(Name() + ": receive on a closed transport");
        int error = 0;
        switch (io_->Wait(s, error)) {
            case SocketCanIo::Ready::Woken:
                return std::nullopt;
            case SocketCanIo::Ready::Failed:
                throw CanTransportError(Name() + ": " + Errno(error));
            case SocketCanIo::Ready::Frame:
                break;
        }
        can_frame raw;
        error = io_->Read(s, raw);
        // Interrupted reads and short reads go back to waiting.
        if (error == EINTR || error == EAGAIN) continue;
        if (error != 0) throw CanTransportError(Name() + ": read: " + Errno(error));
        // Bus-state frames are returned with only busState set. Error frames of other kinds, and
        // frames with a DLC above 8, fall through both decoders, and the loop drops them.
        if (const auto state = DecodeSocketCanBusState(raw)) {
            CanFrame f;
            f.busState = *state;
            return f;
        }
        if (auto f = DecodeSocketCanFrame(raw)) return f;
    }
}

}  // namespace vsm::can
