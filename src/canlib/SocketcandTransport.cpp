/*
 * Connects to a socketcand server over TCP and turns its text protocol into CAN frames.
 * ParseHostPort and FormatHostPort convert between text and host/port pairs, and ConnectTcp opens
 * the socket. Open runs the greeting through Expect, which pulls bytes in with ReadSome and cuts
 * them into elements with reader_. After that, Send writes formatted frames under mutex_. Receive
 * copies socket_ under the lock, then reads and parses without it, waiting in poll on both the
 * socket and the eventfd that Interrupt writes.
 */
#include "canlib/SocketcandTransport.h"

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

#include "platform/NumberFormat.h"

namespace vsm::can {
namespace {

std::string Errno(int e) {
    return std::strerror(e);
}

// kNoDeadline maps to -1, so poll waits forever. Other values become milliseconds clamped to 0
// through one day so they fit an int: 5 s gives 5000, and a negative value gives 0.
int TimeoutMs(Duration timeout) {
    if (timeout == kNoDeadline) return -1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000));
}

}  // namespace

// For "[::1]:29536", close is 4, so host is substr(1, 3) = "::1" and port is "29536". Without
// brackets the last colon splits the text, and a host that still holds a colon (a bare IPv6
// address) is rejected because it would be ambiguous. The port must parse as an integer from 0 to
// 65535.
HostPort ParseHostPort(std::string_view text) {
    const std::string_view t = Trim(text);
    const auto bad = [&] {
        return std::invalid_argument("bad address '" + std::string(text) +
                                     "': use HOST:PORT (e.g. 127.0.0.1:29536, [::1]:29536)");
    };
    std::string_view host, port;
    if (t.starts_with('[')) {
        const auto close = t.find("]:");
        if (close == std::string_view::npos) throw bad();
        host = t.substr(1, close - 1);
        port = t.substr(close + 2);
    } else {
        const auto colon = t.rfind(':');
        if (colon == std::string_view::npos) throw bad();
        host = t.substr(0, colon);
        port = t.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) throw bad();
    }
    const auto p = ParseInt(port);
    if (host.empty() || host.find_first_of(" \t") != std::string_view::npos || !p || *p < 0 ||
        *p > 65535)
        throw bad();
    return {std::string(host), static_cast<std::uint16_t>(*p)};
}

// Any host with a colon is bracketed, so ParseHostPort reads the result back to the same pair.
std::string FormatHostPort(const std::string& host, std::uint16_t port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

int ConnectTcp(const std::string& host, std::uint16_t port, Duration timeout) {
    const std::string where = FormatHostPort(host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0)
        throw CanTransportError("socketcand " + where + ": cannot resolve '" + host +
                                "': " + ::gai_strerror(r));
    std::string why = "no address";
    int s = -1;
    // The loop ends at the first address whose socket connected, because s stays non-negative;
    // failed addresses reset it to -1.
    for (addrinfo* a = found; a != nullptr && s < 0; a = a->ai_next) {
        // The socket is non-blocking so connect returns EINPROGRESS at once and poll can bound the
        // wait by `timeout`.
        s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) {
            why = Errno(errno);
            continue;
        }
        int error = 0;
        if (::connect(s, a->ai_addr, a->ai_addrlen) < 0) {
            error = errno;
            if (error == EINPROGRESS) {
                pollfd p{s, POLLOUT, 0};
                // A real network peer: never on virtual time.
                const int n = ::poll(&p, 1, TimeoutMs(timeout));  // check-clock: allow (network)
                // After poll, 0 ready descriptors means the timeout expired. Otherwise SO_ERROR
                // holds the outcome of the pending connect, with 0 meaning it succeeded.
                socklen_t len = sizeof error;
                error = 0;
                if (n == 0)
                    error = ETIMEDOUT;
                else if (n < 0)
                    error = errno;
                else
                    ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len);
            }
        }
        // Only the last failure's reason survives in `why` for the final message.
        if (error != 0) {
            why = Errno(error);
            ::close(s);
            s = -1;
        }
    }
    ::freeaddrinfo(found);
    if (s < 0)
        throw CanTransportError("socketcand " + where + ": cannot connect: " + why +
                                " (is the server running?)");
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK);
    // The socket is blocking again from here on. TCP_NODELAY sends each short element at once
    // instead of holding it back to merge with later writes.
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

// An empty connector falls back to ConnectTcp. If eventfd fails, wake_ is -1 and Open reports that
// failure.
SocketcandTransport::SocketcandTransport(SocketcandAddress address, Connector connector,
                                         Duration openTimeout)
    : address_(std::move(address)),
      connector_(connector ? std::move(connector)
                           : Connector([](const SocketcandAddress& a, Duration timeout) {
                                 return ConnectTcp(a.host, a.port, timeout);
                             })),
      openTimeout_(openTimeout),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SocketcandTransport::~SocketcandTransport() {
    Close();
    if (wake_ >= 0) ::close(wake_);
}

std::string SocketcandTransport::Name() const {
    return "socketcand:" + FormatHostPort(address_.host, address_.port) + ":" + address_.channel;
}

// send may write only part of the text, so the loop continues from `done`. A return of 0 is
// reported as EPIPE. MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE.
void SocketcandTransport::WriteAll(int socket, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(socket, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw CanTransportError(Name() + ": send: " + Errno(n < 0 ? errno : EPIPE) +
                                    " (connection lost)");
        done += static_cast<std::size_t>(n);
    }
}

// Only Receive passes kNoDeadline, so only Receive polls the eventfd. During Open an Interrupt
// stays counted for later. A finite timeout that expires throws instead of returning.
bool SocketcandTransport::ReadSome(int socket, Duration timeout) {
    for (;;) {
        pollfd fds[2] = {{socket, POLLIN, 0}, {wake_, POLLIN, 0}};
        // While opening, an Interrupt is kept for the Receive it is meant for.
        const nfds_t count = timeout == kNoDeadline ? 2 : 1;
        // A real network peer: never on virtual time.
        const int n = ::poll(fds, count, TimeoutMs(timeout));  // check-clock: allow (network)
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CanTransportError(Name() + ": poll: " + Errno(errno));
        }
        if (n == 0)
            throw CanTransportError(Name() + ": no answer from the server within " +
                                    std::to_string(TimeoutMs(timeout)) + " ms");
        if (count == 2 && (fds[1].revents & POLLIN)) {
            std::uint64_t value;
            // Reading an eventfd returns its counter and resets it to zero. After three
            // Interrupts, value is 3 and 2 is written back, so the next two Receives also return
            // nullopt.
            [[maybe_unused]] const ssize_t r = ::read(wake_, &value, sizeof value);
            // One Interrupt per Receive: put back all but one.
            if (value > 1) {
                const std::uint64_t rest = value - 1;
                [[maybe_unused]] const ssize_t w = ::write(wake_, &rest, sizeof rest);
            }
            return false;
        }
        char buf[4096];
        const ssize_t got = ::recv(socket, buf, sizeof buf, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) throw CanTransportError(Name() + ": receive: " + Errno(errno));
        // recv returning 0 means the peer shut its side down.
        if (got == 0) throw CanTransportError(Name() + ": the server closed the connection");
        reader_.Append(std::string_view(buf, static_cast<std::size_t>(got)));
        return true;
    }
}

// Hands back the next buffered element, reading more with openTimeout_ until one completes.
// Malformed text means the peer is not a socketcand server. An "error" element becomes a refusal
// that names `what`.
socketcand::Element SocketcandTransport::Expect(int socket, const std::string& what) {
    for (;;) {
        std::optional<socketcand::Element> e;
        try {
            e = reader_.Next();
        } catch (const socketcand::ProtocolError& error) {
            throw CanTransportError(Name() + ": not a socketcand server: " + error.what());
        }
        if (e) {
            if (e->word == "error")
                throw CanTransportError(Name() + ": the server refused " + what + ": " +
                                        socketcand::Format(*e));
            return *e;
        }
        ReadSome(socket, openTimeout_);
    }
}

// Does nothing while already connected. The bus name is sent inside "< open NAME >", so it must be
// 1 to 16 characters with no blank or angle bracket. mutex_ stays held through the whole greeting,
// so Send and Receive see either -1 or a finished connection.
void SocketcandTransport::Open() {
    std::lock_guard g(mutex_);
    if (socket_ >= 0) return;
    if (wake_ < 0) throw CanTransportError(Name() + ": eventfd: " + Errno(errno));
    if (address_.channel.empty() || address_.channel.size() > socketcand::kMaxChannelLength ||
        address_.channel.find_first_of(" <>") != std::string::npos)
        throw CanTransportError(Name() + ": bad bus name '" + address_.channel + "'");
    const int s = connector_(address_, openTimeout_);
    // Bytes left over from an earlier connection must not be taken as this server's greeting.
    reader_ = {};
    try {
        const auto check = [&](const socketcand::Element& e, const char* word,
                               const std::string& after) {
            // Each answer must be exactly the expected word with no arguments; "< ok extra >" is
            // refused.
            if (e.word != word || !e.args.empty())
                throw CanTransportError(Name() + ": expected '< " + word + " >' " + after +
                                        ", got '" + socketcand::Format(e) + "'");
        };
        check(Expect(s, "the connection"), "hi", "as the greeting");
        WriteAll(s, socketcand::Format({"open", {address_.channel}}));
        check(Expect(s, "bus " + address_.channel), "ok", "after opening the bus");
        WriteAll(s, socketcand::Format({"rawmode", {}}));
        check(Expect(s, "raw mode"), "ok", "after asking for raw mode");
    } catch (...) {
        ::close(s);
        // On any failure the new socket is closed and socket_ stays -1, so a later Open starts
        // afresh.
        throw;
    }
    socket_ = s;
}

// shutdown comes before close so a Receive waiting in poll on this descriptor sees end of stream.
void SocketcandTransport::Close() {
    std::lock_guard g(mutex_);
    if (socket_ >= 0) {
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
    }
    socket_ = -1;
}

// The text is formatted before locking. Writing under mutex_ keeps two senders' elements from
// interleaving and stops Close from closing the descriptor mid-write.
bool SocketcandTransport::Send(const CanFrame& frame) {
    const std::string text = socketcand::FormatSend(frame);
    std::lock_guard g(mutex_);
    if (socket_ < 0) return false;
    WriteAll(socket_, text);
    return true;
}

// Each call adds 1 to the eventfd counter; ReadSome consumes one per Receive.
void SocketcandTransport::Interrupt() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

// Elements already buffered are handled before reading again, so one recv carrying several frames
// yields them over successive calls.
std::optional<CanFrame> SocketcandTransport::Receive() {
    for (;;) {
        int s;
        {
            std::lock_guard g(mutex_);
            s = socket_;
        }
        if (s < 0) throw CanTransportError(Name() + ": receive on a closed transport");
        std::optional<socketcand::Element> e;
        try {
            e = reader_.Next();
            if (e && (e->word == "frame" || e->word == "rtr"))
                return socketcand::ParseFrame(*e).frame;
        } catch (const socketcand::ProtocolError& error) {
            throw CanTransportError(Name() + ": garbled data from the server: " + error.what());
        }
        if (e) {
            if (const auto state = socketcand::ParseErrorFrame(*e)) {
                CanFrame f;
                f.busState = *state;
                return f;
            }
            // An error element whose second argument holds a '.' is a timed error frame and is
            // skipped when its class maps to no bus state. Any other error, such as "< error some
            // text >" with arguments {"some","text"}, throws.
            if (e->word == "error" &&
                !(e->args.size() == 2 && e->args[1].find('.') != std::string::npos))
                throw CanTransportError(Name() + ": the server reports " + socketcand::Format(*e));
            continue;  // "< ok >", "< echo >", other error frames, CAN FD frames
        }
        // false means Interrupt woke the wait.
        if (!ReadSome(s, kNoDeadline)) return std::nullopt;
    }
}

}  // namespace vsm::can
