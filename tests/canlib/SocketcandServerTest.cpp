/*
 * Runs a real SocketcandServer on loopback over a VirtualCanBus with one emulated node, id 10.
 * Tests drive it with raw TCP clients and with the library's own SocketcandTransport. The fixture
 * starts the server in SetUp and stops it in TearDown. Port 0 lets the system choose a free port,
 * which tests read back through Port(). RawClient buffers incoming bytes in an ElementReader, so
 * replies split across recv calls are put back together. Status lines are collected under a mutex
 * because the subscriber callback and the test's reads may run on different threads.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "canlib/CanOpenLibrary.h"
#include "canlib/SocketcandTransport.h"
#include "host/can/SocketcandServer.h"
#include "platform/StatusSink.h"
#include "sim/ModuleNode.h"

namespace vsm::host {
namespace {

using can::socketcand::Element;

// A plain TCP client on loopback speaking the protocol by hand, as another
// tool would. Reads give up after a bound, so a fault fails the test rather
// than hanging it.
class RawClient {
  public:
    explicit RawClient(std::uint16_t port) {
        // The 10 s receive time-out makes a stuck recv fail instead of blocking forever.
        fd_ = can::ConnectTcp("127.0.0.1", port, Milliseconds(5000));
        timeval bound{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }
    ~RawClient() { Close(); }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    void Say(const std::string& text) const {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE. A
        // short send fails the assertion.
        ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    // The next element; nullopt when the server closed the connection.
    std::optional<Element> Next() {
        for (;;) {
            // Elements already buffered are returned before reading more, since one recv may carry
            // several.
            if (auto e = reader_.Next()) return e;
            char buf[1024];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // Zero (the peer closed) and a negative return (including the receive time-out) both
            // end with nullopt.
            if (n <= 0) return std::nullopt;
            reader_.Append(std::string_view(buf, n));
        }
    }
    std::string NextText() {
        const auto e = Next();
        // "(closed)" lets tests compare a closed connection with a plain string.
        return e ? can::socketcand::Format(*e) : "(closed)";
    }
    // Elements up to the first with `word`; that one last.
    std::vector<std::string> Until(const std::string& word) {
        std::vector<std::string> seen;
        while (auto e = Next()) {
            // A frame is reduced to word, id and data field (args[2]), dropping the timestamp,
            // which varies from run to run. Other elements are kept whole.
            seen.push_back(e->word == "frame" ? e->word + " " + e->args[0] + " " +
                                                    (e->args.size() > 2 ? e->args[2] : "")
                                              : can::socketcand::Format(*e));
            if (e->word == word) break;
        }
        return seen;
    }
    // The handshake each raw client needs before frames flow: greeting, open, rawmode, each
    // acknowledged.
    void OpenRaw() {
        EXPECT_EQ(NextText(), "< hi >");
        Say("< open can0 >");
        EXPECT_EQ(NextText(), "< ok >");
        Say("< rawmode >");
        EXPECT_EQ(NextText(), "< ok >");
    }

  private:
    int fd_ = -1;
    can::socketcand::ElementReader reader_;
};

class SocketcandServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Node 10 with the device name that the SDO test expects to read back.
        sim::ModuleNodeConfig c;
        c.nodeId = 10;
        c.identity.deviceName = "Motor Module";
        node_ = std::make_unique<sim::ModuleNode>(c);
        node_->AttachTo(bus_);
        status_.Subscribe([this](int, const std::string& text) {
            std::lock_guard g(linesMutex_);
            lines_.push_back(text);
        });
        // Started last, after the node is attached and status is subscribed, so nothing the server
        // reports is missed.
        server_.Start();
    }
    void TearDown() override { server_.Stop(); }
    bool Logged(const std::string& part) {
        std::lock_guard g(linesMutex_);
        for (const auto& l : lines_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    ManualClock clock_;
    StatusSink status_;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
    can::VirtualCanBus bus_{clock_};
    std::unique_ptr<sim::ModuleNode> node_;
    // Declared after bus_, clock_ and status_, since its initializer uses all three. The server
    // gets its own bus port, through which client frames reach the node and bus frames reach the
    // clients.
    SocketcandServer server_{bus_.OpenPort("server"), clock_, status_, {.port = 0}};
};

TEST_F(SocketcandServerTest, FramesReachTheNodesAndTheOtherClientsNeverTheSender) {
    RawClient a(server_.Port()), b(server_.Port());
    a.OpenRaw();
    b.OpenRaw();
    // As python-can writes it: unpadded bytes. An upload of the device name.
    a.Say("< send 60A 8 40 8 10 0 0 0 0 0 >");
    // A gets only the node's reply, never its own request.
    const auto seenByA = a.Until("frame");
    ASSERT_EQ(seenByA.size(), 1u);
    EXPECT_EQ(seenByA[0], "frame 58A 410810000C000000");  // segmented, 12 bytes
    // B sees A's request and then the node's reply, in bus order.
    EXPECT_EQ(b.Until("frame"), std::vector<std::string>{"frame 60A 4008100000000000"});
    EXPECT_EQ(b.Until("frame"), std::vector<std::string>{"frame 58A 410810000C000000"});
    // Nothing of its own came back to A before its echo.
    a.Say("< echo >");
    // The echo is a marker: any frame of A's own sent back to it would appear before it.
    EXPECT_EQ(a.Until("echo"), std::vector<std::string>{"< echo >"});
    EXPECT_EQ(server_.Clients(), 2);
    EXPECT_TRUE(Logged("connected"));
}

TEST_F(SocketcandServerTest, ClientMistakesGetAnErrorReply) {
    RawClient c(server_.Port());
    EXPECT_EQ(c.NextText(), "< hi >");
    // Before any bus is open, rawmode is not a known command.
    c.Say("< rawmode >");  // before a bus is open
    EXPECT_EQ(c.NextText(), "< error unknown command >");
    // Two commands in one write; each gets its own reply, in order.
    c.Say("< open can0 >< rawmode >");
    EXPECT_EQ(c.NextText(), "< ok >");
    EXPECT_EQ(c.NextText(), "< ok >");
    // A length with too few bytes, an id beyond 11 bits and an unsupported command. Each gets an
    // error reply, and the connection stays open.
    c.Say("< send 123 2 01 >< send 800 0 >< subscribe 0 0 123 >");
    EXPECT_EQ(c.NextText(), "< error syntax error in send command >");
    EXPECT_EQ(c.NextText(), "< error syntax error in send command >");
    EXPECT_EQ(c.NextText(), "< error unknown command >");
    // The status log carries the detail that the short reply leaves out.
    EXPECT_TRUE(Logged("length 2 but 1 data bytes"));
    // Garbage ends the connection after its error.
    c.Say("GET / HTTP/1.0\r\n\r\n");
    // Text outside any element gets one error and then the server closes the connection.
    EXPECT_EQ(c.NextText(), "< error garbled input >");
    EXPECT_EQ(c.NextText(), "(closed)");
}

TEST_F(SocketcandServerTest, ABusNameTooLongIsRefusedAndTheConnectionClosed) {
    RawClient c(server_.Port());
    EXPECT_EQ(c.NextText(), "< hi >");
    c.Say("< open this-name-is-too-long >");
    // A refused open is answered and then the connection is closed.
    EXPECT_EQ(c.NextText(), "< error could not open bus >");
    EXPECT_EQ(c.NextText(), "(closed)");
}

TEST_F(SocketcandServerTest, OurMasterReadsTheEmulatedNodeThroughTheServer) {
    // The library's own master, reaching the emulated node only through TCP and the server.
    can::CanOpenLibrary lib(clock_, status_,
                            std::make_unique<can::SocketcandTransport>(
                                can::SocketcandAddress{"127.0.0.1", server_.Port(), "can0"}));
    std::uint16_t board = 0;
    ASSERT_EQ(lib.VX_InitBoard(board, 0, 0, 0, 0), 0);
    ASSERT_EQ(lib.VX_InitInterface(board, 0, 0), 0);
    std::uint8_t buf[64];
    // In: the buffer size. Out: the number of bytes the read filled, used just below.
    std::uint16_t length = sizeof buf;
    std::uint32_t abort = 0;
    // The manual clock stands still: answers arrive long before any time-out.
    ASSERT_EQ(lib.VX_ReadSDO(board, 10, 1, 0x1008, 0, length, buf, abort), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), length), "Motor Module");
    lib.VX_ReleaseBoard(board);
}

TEST_F(SocketcandServerTest, StopClosesEveryConnection) {
    RawClient c(server_.Port());
    c.OpenRaw();
    // Stop must close open client connections, so the client sees end of stream.
    server_.Stop();
    EXPECT_EQ(c.NextText(), "(closed)");
    EXPECT_EQ(server_.Clients(), 0);
    // A second Stop is a no-op.
    server_.Stop();  // twice is harmless
}

TEST_F(SocketcandServerTest, APortInUseIsAClearError) {
    // Same port as the running server, so Start must throw a runtime_error carrying the system's
    // message.
    SocketcandServer second(bus_.OpenPort("second"), clock_, status_, {.port = server_.Port()});
    try {
        second.Start();
        ADD_FAILURE() << "listened twice";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Address already in use"), std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace vsm::host
