#include "canlib/SocketCanTransport.h"

#include <linux/can.h>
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
    std::memset(&out, 0, sizeof out);
    out.can_id = in.extended ? ((in.id & CAN_EFF_MASK) | CAN_EFF_FLAG) : (in.id & CAN_SFF_MASK);
    if (in.rtr) out.can_id |= CAN_RTR_FLAG;
    out.len = std::min<std::uint8_t>(in.dlc, CAN_MAX_DLEN);
    std::copy_n(in.data.begin(), out.len, out.data);
}

std::optional<CanFrame> DecodeSocketCanFrame(const can_frame& in) {
    if (in.can_id & CAN_ERR_FLAG) return std::nullopt;
    if (in.len > CAN_MAX_DLEN) return std::nullopt;
    CanFrame f;
    f.extended = in.can_id & CAN_EFF_FLAG;
    f.rtr = in.can_id & CAN_RTR_FLAG;
    f.id = in.can_id & (f.extended ? CAN_EFF_MASK : CAN_SFF_MASK);
    f.dlc = in.len;
    if (!f.rtr) std::copy_n(in.data, f.dlc, f.data.begin());
    return f;
}

namespace {

std::string Errno(int e) {
    return std::string(std::strerror(e));
}

}  // namespace

SocketCanTransport::SocketCanTransport(std::string interfaceName)
    : interface_(std::move(interfaceName)) {}

SocketCanTransport::~SocketCanTransport() {
    Close();
}

void SocketCanTransport::Open() {
    std::lock_guard g(mutex_);
    if (socket_ >= 0) return;
    const std::string name = Name();
    if (interface_.empty() || interface_.size() >= IFNAMSIZ)
        throw CanTransportError(name + ": invalid interface name");
    const unsigned index = if_nametoindex(interface_.c_str());
    if (index == 0)
        throw CanTransportError(name + ": no network interface named '" + interface_ +
                                "' (create and bring it up, e.g. 'ip link set " + interface_ +
                                " up type can bitrate 500000')");
    // The interface exists: make sure it is a CAN interface before asking the
    // kernel for a CAN socket, so "lo" gets a clear answer on any kernel.
    {
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe >= 0) {
            ifreq ifr{};
            std::strncpy(ifr.ifr_name, interface_.c_str(), IFNAMSIZ - 1);
            const bool ok = ::ioctl(probe, SIOCGIFHWADDR, &ifr) == 0;
            ::close(probe);
            if (ok && ifr.ifr_hwaddr.sa_family != ARPHRD_CAN)
                throw CanTransportError(name + ": '" + interface_ + "' is not a CAN interface");
        }
    }
    const int s = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (s < 0) {
        const int e = errno;
        if (e == EAFNOSUPPORT || e == EPROTONOSUPPORT)
            throw CanTransportError(name + ": this kernel has no SocketCAN support (" + Errno(e) +
                                    "; load the can and can_raw modules)");
        throw CanTransportError(name + ": cannot create a CAN socket: " + Errno(e));
    }
    sockaddr_can addr{};
    addr.can_family = AF_CAN;
    addr.can_ifindex = static_cast<int>(index);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        const int e = errno;
        ::close(s);
        throw CanTransportError(name + ": cannot bind to '" + interface_ + "': " + Errno(e));
    }
    const int w = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (w < 0) {
        const int e = errno;
        ::close(s);
        throw CanTransportError(name + ": eventfd: " + Errno(e));
    }
    socket_ = s;
    wake_ = w;
}

void SocketCanTransport::Close() {
    std::lock_guard g(mutex_);
    if (socket_ >= 0) ::close(socket_);
    if (wake_ >= 0) ::close(wake_);
    socket_ = wake_ = -1;
}

bool SocketCanTransport::Send(const CanFrame& frame) {
    can_frame raw;
    EncodeSocketCanFrame(frame, raw);
    std::lock_guard g(mutex_);
    if (socket_ < 0) return false;
    const ssize_t n = ::write(socket_, &raw, sizeof raw);
    return n == static_cast<ssize_t>(sizeof raw);
}

void SocketCanTransport::Interrupt() {
    std::lock_guard g(mutex_);
    if (wake_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

std::optional<CanFrame> SocketCanTransport::Receive() {
    for (;;) {
        int s, w;
        {
            std::lock_guard g(mutex_);
            s = socket_;
            w = wake_;
        }
        if (s < 0) throw CanTransportError(Name() + ": receive on a closed transport");
        pollfd fds[2] = {{s, POLLIN, 0}, {w, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {  // check-clock: allow (real bus, refused on virtual time)
            if (errno == EINTR) continue;
            throw CanTransportError(Name() + ": poll: " + Errno(errno));
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(w, &count, sizeof count);
            return std::nullopt;
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            throw CanTransportError(Name() + ": the CAN interface went away");
        if (fds[0].revents & POLLIN) {
            can_frame raw;
            const ssize_t n = ::read(s, &raw, sizeof raw);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                throw CanTransportError(Name() + ": read: " + Errno(errno));
            }
            if (n != static_cast<ssize_t>(sizeof raw)) continue;
            if (auto f = DecodeSocketCanFrame(raw)) return f;
        }
    }
}

}  // namespace vsm::can
