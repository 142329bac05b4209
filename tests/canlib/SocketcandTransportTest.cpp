/*
 * Tests SocketcandTransport against a FakeServer built from socket pairs. The pairs are injected
 * through the transport's Connector hook, so no network and no second thread are involved. Each
 * Prepare queues one connection with the server's side already written. Open takes that
 * connection, sends open and rawmode, and checks the replies. Tests then write more server text,
 * call Receive, and read what the transport wrote with Heard. One test uses a real bound but
 * non-listening TCP socket to get a refused connection. The last test checks CanSelection parsing
 * of socketcand addresses.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>

#include "canlib/CanSelection.h"
#include "canlib/SocketcandTransport.h"

namespace vsm::can {
namespace {

// The server's ends of socket pairs whose other ends the transport gets as
// its connections. What the server says is written before the transport
// reads it, so nothing waits on another thread.
class FakeServer {
  public:
    // Only the server ends are closed here; the other ends are handed to the transport.
    ~FakeServer() {
        for (int fd : ends_) ::close(fd);
    }
    // The next connection; the server will have said `greeting`.
    void Prepare(const std::string& greeting) {
        int fds[2];
        // SOCK_STREAM keeps the boundary-less byte stream that the transport expects from TCP.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ends_.push_back(fds[0]);
        pending_.push_back(fds[1]);
        // The greeting waits in the socket buffer until the transport reads it.
        Say(greeting);
    }
    void Say(const std::string& text) const {
        // An empty greeting writes nothing; the hangup case uses this.
        if (text.empty()) return;
        ASSERT_EQ(::write(ends_.back(), text.data(), text.size()), ssize_t(text.size()));
    }
    // SHUT_RDWR makes the transport's next read see end of stream.
    void Hangup() { ::shutdown(ends_.back(), SHUT_RDWR); }
    // What the client has written so far on the latest connection.
    std::string Heard() const {
        std::string all;
        char buf[512];
        ssize_t n;
        while ((n = ::recv(ends_.back(), buf, sizeof buf, MSG_DONTWAIT)) > 0) all.append(buf, n);
        return all;
    }
    SocketcandTransport::Connector Connector() {
        return [this](const SocketcandAddress&, Duration) {
            // With no prepared connection, the connector throws as a failed connect would.
            if (pending_.empty()) throw CanTransportError("refused");
            // Connections are handed out in the order Prepare queued them.
            const int fd = pending_.front();
            pending_.pop_front();
            return fd;
        };
    }

  private:
    std::vector<int> ends_;
    std::deque<int> pending_;
};

const SocketcandAddress kAddress{"127.0.0.1", 29536, "can1"};
// The greeting, then one ok for open and one for rawmode.
constexpr const char* kWelcome = "< hi >< ok >< ok >";

TEST(SocketcandTransport, GreetsOpensRawModeThenCarriesFrames) {
    FakeServer server;
    server.Prepare(kWelcome);
    SocketcandTransport t(kAddress, server.Connector());
    // The name is built from host, port and bus, before Open.
    EXPECT_EQ(t.Name(), "socketcand:127.0.0.1:29536:can1");
    t.Open();
    EXPECT_EQ(server.Heard(), "< open can1 >< rawmode >");

    server.Say(
        "< frame 58A 1.000001 4308100000000000 >< echo >< error 040 1.5 >< frame 70A 2.0 05 >");
    EXPECT_EQ(t.Receive(), CanFrame::Make(0x58A, {0x43, 0x08, 0x10, 0, 0, 0, 0, 0}));
    const auto state = t.Receive();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->busState, CanBusState::BusOff);
    EXPECT_EQ(t.Receive(), CanFrame::Make(0x70A, {0x05}));

    EXPECT_TRUE(t.Send(CanFrame::Make(0x60A, {0x40, 0x08, 0x10, 0, 0, 0, 0, 0})));
    EXPECT_EQ(server.Heard(), "< send 60A 8 40 08 10 00 00 00 00 00 >");

    // Interrupt makes the next Receive return nullopt without any data arriving.
    t.Interrupt();
    EXPECT_EQ(t.Receive(), std::nullopt);
    t.Close();
    // After Close, Send returns false while Receive throws.
    EXPECT_FALSE(t.Send(CanFrame::Make(0x80, {})));
    EXPECT_THROW(t.Receive(), CanTransportError);
}

TEST(SocketcandTransport, AFrameRightBehindTheLastOkIsKept) {
    FakeServer server;
    // The frame arrives in the same write as the last ok. Open must not discard bytes buffered
    // past the handshake.
    server.Prepare(std::string(kWelcome) + "< frame 181 1.0 01 >");
    SocketcandTransport t(kAddress, server.Connector());
    t.Open();
    EXPECT_EQ(t.Receive(), CanFrame::Make(0x181, {0x01}));
}

TEST(SocketcandTransport, OpenFailuresSayWhy) {
    struct Case {
        const char* greeting;
        bool hangup;
        const char* expected;
    };
    const Case cases[] = {
        {"< hi >< error could not open bus >", false,
         "refused bus can1: < error could not open bus >"},
        {"< hi >< ok >< error unknown command >", false, "refused raw mode"},
        {"HTTP/1.1 400 Bad Request\r\n", false, "not a socketcand server"},
        {"< hello >", false, "expected '< hi >' as the greeting, got '< hello >'"},
        {"", true, "the server closed the connection"},
        {"< hi >", false, "no answer from the server within 0 ms"},
    };
    for (const Case& c : cases) {
        FakeServer server;
        server.Prepare(c.greeting);
        if (c.hangup) server.Hangup();
        // A zero time-out, so a greeting with no further reply fails at once with "within 0 ms".
        SocketcandTransport t(kAddress, server.Connector(), Duration::zero());
        try {
            t.Open();
            ADD_FAILURE() << "opened with " << c.greeting;
        } catch (const CanTransportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << c.greeting << " -> " << e.what();
            // Every failure message includes the transport's name.
            EXPECT_NE(std::string(e.what()).find("socketcand:127.0.0.1:29536:can1"),
                      std::string::npos);
        }
        // A failed Open leaves the transport closed: Send returns false instead of throwing.
        EXPECT_FALSE(t.Send(CanFrame::Make(0x80, {})));  // still closed
    }
}

TEST(SocketcandTransport, ALostConnectionIsAnErrorAndReopens) {
    FakeServer server;
    server.Prepare(kWelcome);
    SocketcandTransport t(kAddress, server.Connector());
    t.Open();
    server.Hangup();
    EXPECT_THROW(
        {
            try {
                t.Receive();
            } catch (const CanTransportError& e) {
                EXPECT_NE(std::string(e.what()).find("closed the connection"), std::string::npos);
                throw;
            }
        },
        CanTransportError);
    // After a lost connection, Send throws rather than returning false as it does after Close.
    EXPECT_THROW(t.Send(CanFrame::Make(0x80, {})), CanTransportError);
    // What the master's receive thread does: close, open again.
    t.Close();
    // A new connection carrying a frame with no data, which must be readable right after the
    // reopen.
    server.Prepare(std::string(kWelcome) + "< frame 080 3.0  >");
    t.Open();
    EXPECT_EQ(t.Receive(), CanFrame::Make(0x80, {}));
}

TEST(SocketcandTransport, GarbageOrAnErrorReplyFromTheServerIsAnError) {
    // A frame without time or data, text outside elements, and an error reply: each makes Receive
    // throw.
    for (const char* text : {"< frame 58A >", "garbage", "< error could not send >"}) {
        FakeServer server;
        server.Prepare(kWelcome);
        SocketcandTransport t(kAddress, server.Connector());
        t.Open();
        server.Say(text);
        EXPECT_THROW(t.Receive(), CanTransportError) << text;
    }
}

TEST(SocketcandTransport, ARefusedConnectionSaysSo) {
    // A bound socket that does not listen: its port refuses at once.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Binding to port 0 gets an ephemeral port, read back with getsockname. With no listen, a
    // connect to it is refused.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    // No connector given, so Open goes through a real TCP connect.
    SocketcandTransport t({"127.0.0.1", ntohs(a.sin_port), "can0"});
    try {
        t.Open();
        ADD_FAILURE() << "connected";
    } catch (const CanTransportError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot connect: Connection refused"),
                  std::string::npos)
            << e.what();
    }
    ::close(s);
}

TEST(CanSelection, ParsesSocketcandAddresses) {
    using K = CanSelection::Kind;
    struct Case {
        const char* text;
        std::optional<SocketcandAddress> server;
    };
    // The prefix is case-insensitive, the bus defaults to can0, and IPv6 hosts are bracketed. The
    // rejected forms are: no port, port 0, above 65535, an empty host, an empty bus, an extra
    // field, an over-long bus name, and an unclosed bracket.
    const Case cases[] = {
        {"socketcand:127.0.0.1:29536", SocketcandAddress{"127.0.0.1", 29536, "can0"}},
        {"SocketCAND:box.lab:29536:vcan1", SocketcandAddress{"box.lab", 29536, "vcan1"}},
        {"socketcand:[::1]:4000:can2", SocketcandAddress{"::1", 4000, "can2"}},
        {"socketcand:127.0.0.1", std::nullopt},
        {"socketcand:127.0.0.1:0", std::nullopt},
        {"socketcand:127.0.0.1:70000", std::nullopt},
        {"socketcand::29536", std::nullopt},
        {"socketcand:127.0.0.1:29536:", std::nullopt},
        {"socketcand:127.0.0.1:29536:a:b", std::nullopt},
        {"socketcand:127.0.0.1:29536:name-longer-than-16", std::nullopt},
        {"socketcand:[::1:29536", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.server) {
            const CanSelection s = ParseCanSelection(c.text);
            EXPECT_EQ(s.kind, K::Socketcand) << c.text;
            EXPECT_EQ(s.server, *c.server) << c.text;
            // ToString must parse back to the same selection.
            EXPECT_EQ(ParseCanSelection(s.ToString()), s) << s.ToString();
        } else {
            EXPECT_THROW(ParseCanSelection(c.text), std::invalid_argument) << c.text;
        }
    }
    ManualClock clock;
    // The name restores the brackets around the IPv6 host and the default bus can0.
    EXPECT_EQ(MakeCanTransport(ParseCanSelection("socketcand:[::1]:4000"), nullptr, clock)->Name(),
              "socketcand:[::1]:4000:can0");
}

}  // namespace
}  // namespace vsm::can
