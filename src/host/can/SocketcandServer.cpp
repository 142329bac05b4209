/*
 * Serves one CAN transport to TCP clients using the socketcand text protocol. Start binds a
 * non-blocking listener, creates an eventfd that wakes the poll loop, opens the bus and starts two
 * WorkerThreads. BusLoop turns each received data frame into text queued for every raw-mode
 * client. NetworkLoop polls the listener, the eventfd and the clients, accepting connections,
 * passing commands through Handle and flushing each client's out queue. mutex_ guards the queues,
 * modes and list shape the two threads share, and each Wake after queuing makes the poll return so
 * POLLOUT can be requested.
 */
#include "host/can/SocketcandServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "canlib/SocketcandTransport.h"
#include "platform/StatusSink.h"

namespace vsm::host {
namespace sc = can::socketcand;

namespace {

std::string Errno(int e) {
    return std::strerror(e);
}

// Address families other than IPv4 and IPv6 keep host "?" and port 0.
std::string PeerName(const sockaddr_storage& a) {
    char host[INET6_ADDRSTRLEN] = "?";
    std::uint16_t port = 0;
    if (a.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        ::inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
        port = ntohs(v6->sin6_port);
    }
    return can::FormatHostPort(host, port);
}

}  // namespace

SocketcandServer::SocketcandServer(std::unique_ptr<can::ICanTransport> bus, Clock& clock,
                                   StatusSink& status, SocketcandServerOptions options)
    : bus_(std::move(bus)),
      clock_(clock),
      status_(status),
      options_(std::move(options)),
      busName_(bus_->Name()) {}

SocketcandServer::~SocketcandServer() {
    Stop();
}

void SocketcandServer::Start() {
    // A second Start while already listening does nothing.
    if (listen_ >= 0) return;
    const std::string where = can::FormatHostPort(options_.host, options_.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AF_UNSPEC lets the host be an IPv4 or IPv6 address; AI_NUMERICSERV because the service is
    // the port number written as text.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(options_.port);
    if (const int r = ::getaddrinfo(options_.host.c_str(), service.c_str(), &hints, &found); r != 0)
        throw std::runtime_error("cannot listen on " + where + ": " + ::gai_strerror(r));
    std::string why = "no address";
    // Each resolved address is tried in turn and the first that both binds and listens is kept;
    // why holds the last failure for the error message.
    for (addrinfo* a = found; a != nullptr && listen_ < 0; a = a->ai_next) {
        const int s =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) {
            why = Errno(errno);
            continue;
        }
        const int one = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(s, a->ai_addr, a->ai_addrlen) < 0 || ::listen(s, 16) < 0) {
            why = Errno(errno);
            ::close(s);
            continue;
        }
        listen_ = s;
    }
    ::freeaddrinfo(found);
    if (listen_ < 0) throw std::runtime_error("cannot listen on " + where + ": " + why);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &len);
    // The bound port is read back so that Port() reports the port the system chose when
    // options_.port is 0.
    port_ = bound.ss_family == AF_INET6
                ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
                : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    // Writing to this eventfd from another thread makes the network thread's blocking poll return.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    try {
        if (wake_ < 0) throw std::runtime_error("eventfd: " + Errno(errno));
        bus_->Open();
    } catch (const std::exception& e) {
        // Stop closes the listener, the eventfd and the bus; no thread exists yet, so nothing else
        // needs to be undone.
        Stop();
        throw std::runtime_error("cannot serve " + busName_ + ": " + e.what());
    }
    // The threads start last because both loops use the bus and the descriptors made above.
    busReader_.emplace(clock_, status_, "socketcand bus", [this](WorkerThread& w) { BusLoop(w); });
    network_.emplace(clock_, status_, "socketcand network",
                     [this](WorkerThread& w) { NetworkLoop(w); });
}

void SocketcandServer::Stop() {
    if (network_) {
        network_->RequestStop();
        // The stop request alone cannot end a poll that waits with no timeout, so the eventfd is
        // signalled as well.
        Wake();
        network_.reset();
    }
    if (busReader_) {
        busReader_->RequestStop();
        // The bus thread may be blocked in Receive, so the transport is interrupted after the stop
        // request.
        bus_->Interrupt();
        busReader_.reset();
    }
    {
        std::lock_guard g(mutex_);
        for (Client& c : clients_) ::close(c.fd);
        clients_.clear();
    }
    if (listen_ >= 0) ::close(listen_);
    if (wake_ >= 0) ::close(wake_);
    // Both are reset to -1 so that a second Stop and any later Wake skip the closed descriptors.
    listen_ = wake_ = -1;
    bus_->Close();
}

int SocketcandServer::Clients() const {
    std::lock_guard g(mutex_);
    return static_cast<int>(clients_.size());
}

void SocketcandServer::Wake() {
    const std::uint64_t one = 1;
    if (wake_ >= 0) {
        // A failed write is ignored: the nonblocking eventfd refuses a write only when its counter
        // is already nonzero, and a nonzero counter wakes poll anyway.
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }
}

void SocketcandServer::Queue(Client& c, const std::string& text) {
    // For example, with the 1048576-byte default limit, 1048570 bytes already queued and a 10-byte
    // frame, the total of 1048580 exceeds the limit, so the frame is discarded and the client is
    // marked; the next NetworkLoop pass drops it.
    if (c.out.size() + text.size() > options_.clientQueueLimit) {
        c.overflowed = true;
        return;
    }
    c.out += text;
}

void SocketcandServer::Broadcast(const std::string& text, const Client* except) {
    {
        std::lock_guard g(mutex_);
        // Only clients in Raw mode receive frames, so a client still waiting for its ok gets none,
        // and the sender is skipped.
        for (Client& c : clients_)
            if (&c != except && c.mode == Mode::Raw) Queue(c, text);
    }
    // The wake happens after the lock is released, so the network thread rebuilds its poll set
    // with POLLOUT for the new text.
    Wake();
}

// The bus's frames to every client in raw mode, stamped with the wall time.
void SocketcandServer::BusLoop(WorkerThread& self) {
    while (!self.StopRequested()) {
        std::optional<can::CanFrame> frame;
        try {
            frame = bus_->Receive();
        } catch (const can::CanTransportError& e) {
            status_.ShowStatus(StatusLevel::Error,
                               std::string("socketcand server: the bus failed: ") + e.what());
            // After a transport error the thread waits one second, or returns if a stop comes
            // during the wait, then reopens the bus; a failed reopen is ignored and tried again
            // after the next failing Receive.
            if (self.WaitForStop(Milliseconds(1000))) return;
            try {
                bus_->Close();
                bus_->Open();
            } catch (const can::CanTransportError&) {
            }
            continue;
        }
        // An empty result and frames that carry a bus state instead of data are not forwarded.
        if (!frame || frame->busState != can::CanBusState::None) continue;
        Broadcast(sc::FormatFrame(*frame, clock_.WallNow().time_since_epoch()), nullptr);
    }
}

void SocketcandServer::Accept() {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    const int fd =
        ::accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        // EAGAIN, EINTR and ECONNABORTED are normal on a non-blocking listener and pass without a
        // report.
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
            status_.ShowStatus(StatusLevel::Error, "socketcand server: accept: " + Errno(errno));
        return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard g(mutex_);
    Client& c = clients_.emplace_back();
    c.fd = fd;
    c.peer = PeerName(peer);
    // The greeting is the first text in the queue and goes out when the next poll requests
    // POLLOUT.
    c.out = sc::Format({"hi", {}});
    status_.ShowStatus(StatusLevel::Info, "socketcand server: " + c.peer + " connected");
}

// Only the network thread calls this, and Accept, the only place that adds clients, runs on that
// thread too; erasing from a std::list leaves the other held iterators valid.
void SocketcandServer::Drop(std::list<Client>::iterator it, const std::string& why) {
    status_.ShowStatus(StatusLevel::Info, "socketcand server: " + it->peer + " " + why);
    ::close(it->fd);
    std::lock_guard g(mutex_);
    clients_.erase(it);
}

void SocketcandServer::Handle(Client& c, const sc::Element& e) {
    const auto reply = [&](const sc::Element& r) {
        std::lock_guard g(mutex_);
        Queue(c, sc::Format(r));
    };
    const auto setMode = [&](Mode m) {
        std::lock_guard g(mutex_);
        c.mode = m;
        Queue(c, sc::Format({"ok", {}}));
    };
    // echo is answered in every mode, even before a bus is opened.
    if (e.word == "echo") return reply(e);
    if (c.mode == Mode::NoBus) {
        // One bus is served: any name opens it.
        if (e.word == "open" && e.args.size() == 1 && e.args[0].size() <= sc::kMaxChannelLength) {
            status_.ShowStatus(StatusLevel::Info,
                               "socketcand server: " + c.peer + " opened bus " + e.args[0]);
            return setMode(Mode::Bcm);
        }
        if (e.word == "open") {
            // A malformed open gets an error, and the connection closes once that error has been
            // sent.
            c.closeWhenSent = true;
            return reply({"error", {"could", "not", "open", "bus"}});
        }
        return reply({"error", {"unknown", "command"}});
    }
    // Frames follow only once the "< ok >" is out on its own: python-can 4.1
    // takes whatever one read brings as the answer, and fails on more.
    if (e.word == "rawmode") return setMode(Mode::RawAfterOk);
    if (e.word == "bcmmode") return setMode(Mode::Bcm);
    // send and sendrtr are accepted in Bcm mode as well as in raw mode.
    if (e.word == "send" || e.word == "sendrtr") {
        can::CanFrame frame;
        try {
            frame = sc::ParseSend(e);
        } catch (const sc::ProtocolError& error) {
            status_.ShowStatus(StatusLevel::Warning,
                               "socketcand server: " + c.peer + ": " + error.what());
            return reply({"error", {"syntax", "error", "in", e.word, "command"}});
        }
        // The other clients first: the bus may answer before Send returns, and
        // a request must reach them ahead of its answer.
        Broadcast(sc::FormatFrame(frame, clock_.WallNow().time_since_epoch()), &c);
        try {
            // When Send returns false, the bus is treated as closed and the client gets the same
            // error reply as for a transport error.
            if (!bus_->Send(frame)) throw can::CanTransportError(busName_ + " is closed");
        } catch (const can::CanTransportError& error) {
            status_.ShowStatus(StatusLevel::Error,
                               std::string("socketcand server: send: ") + error.what());
            return reply({"error", {"could", "not", "send"}});
        }
        // A successful send gets no reply.
        return;
    }
    // A Bcm client gets a specific refusal for other commands; a raw client gets "unknown
    // command".
    if (c.mode == Mode::Bcm)
        return reply({"error", {"only", "rawmode", "and", "send", "are", "served"}});
    return reply({"error", {"unknown", "command"}});
}

bool SocketcandServer::ReadFrom(Client& c) {
    char buf[4096];
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    // EAGAIN and EINTR keep the client; any other error, or 0 for an orderly close, drops it.
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    if (n == 0) return false;
    c.reader.Append(std::string_view(buf, static_cast<std::size_t>(n)));
    try {
        while (const auto e = c.reader.Next()) Handle(c, *e);
    } catch (const sc::ProtocolError& error) {
        // A protocol error stops the rest of this read's elements, tells the client, and closes
        // the connection once the error is sent.
        status_.ShowStatus(StatusLevel::Warning,
                           "socketcand server: " + c.peer + ": " + error.what());
        std::lock_guard g(mutex_);
        Queue(c, sc::Format({"error", {"garbled", "input"}}));
        c.closeWhenSent = true;
    }
    return true;
}

void SocketcandServer::NetworkLoop(WorkerThread& self) {
    std::vector<pollfd> fds;
    std::vector<std::list<Client>::iterator> polled;
    while (!self.StopRequested()) {
        // Clients cut off for not reading, or told their error.
        for (auto it = clients_.begin(); it != clients_.end();) {
            // next is taken before Drop erases it; the walk needs no lock because only this thread
            // changes the list's shape.
            auto next = std::next(it);
            bool overflowed, done;
            {
                std::lock_guard g(mutex_);
                overflowed = it->overflowed;
                done = it->closeWhenSent && it->out.empty();
            }
            if (overflowed)
                Drop(it, "disconnected: it does not read the bus's frames");
            else if (done)
                Drop(it, "disconnected after an error");
            it = next;
        }
        // Slot 0 is the eventfd and slot 1 the listener, so client slot i+2 matches polled[i].
        fds.assign({{wake_, POLLIN, 0}, {listen_, POLLIN, 0}});
        polled.clear();
        {
            std::lock_guard g(mutex_);
            for (auto it = clients_.begin(); it != clients_.end(); ++it) {
                // The bus thread may mark a client overflowed after the drop pass above; such a
                // client is left out here and dropped on the next pass.
                if (it->overflowed || (it->closeWhenSent && it->out.empty())) continue;
                fds.push_back(
                    {it->fd, static_cast<short>(POLLIN | (it->out.empty() ? 0 : POLLOUT)), 0});
                polled.push_back(it);
            }
        }
        // Real sockets: the server never runs on a virtual clock.
        if (::poll(fds.data(), fds.size(), -1) < 0) {  // check-clock: allow (network)
            // A signal restarts the loop; any other poll failure ends the network thread with an
            // error status.
            if (errno == EINTR) continue;
            status_.ShowStatus(StatusLevel::Error, "socketcand server: poll: " + Errno(errno));
            return;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            // Reading resets the eventfd counter to zero, so the next poll blocks until another
            // Wake.
            [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
        }
        if (fds[1].revents & POLLIN) Accept();
        // A client accepted in this round is not in polled, so it is first served on the next
        // poll.
        for (std::size_t i = 0; i < polled.size(); ++i) {
            const short ev = fds[i + 2].revents;
            Client& c = *polled[i];
            bool keep = true;
            if (ev & POLLIN) keep = ReadFrom(c);
            if (keep && (ev & POLLOUT)) {
                std::lock_guard g(mutex_);
                // send takes what fits and the rest stays queued for a later POLLOUT; MSG_NOSIGNAL
                // keeps a closed peer from raising SIGPIPE.
                const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
                const int error = n < 0 ? errno : 0;
                if (n > 0) c.out.erase(0, static_cast<std::size_t>(n));
                // Raw mode starts only once the queue, with its ok, is fully sent, so no frame
                // follows the ok in the same write.
                if (c.out.empty() && c.mode == Mode::RawAfterOk) c.mode = Mode::Raw;
                if (error != 0 && error != EAGAIN && error != EINTR) keep = false;
            }
            if (keep && (ev & (POLLERR | POLLNVAL))) keep = false;
            // A hangup that still has data to read is kept so the data can be read; a later recv
            // that returns 0 drops the client.
            if (keep && (ev & POLLHUP) && !(ev & POLLIN)) keep = false;
            if (!keep) Drop(polled[i], "disconnected");
        }
    }
}

}  // namespace vsm::host
