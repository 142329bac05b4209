/*
 * Drives node 9 over a virtual bus from a raw port and checks its frames: boot-up, NMT
 * transitions, the SDO server's expedited, segmented and aborted transfers, the heartbeat timed by
 * the manual clock, PDOs, EMCY and SYNC. ProbeNode counts the hooks the node calls. SetUp opens
 * the port, attaches the node, takes its boot-up frame and adds three test objects, so each test
 * starts in PreOperational with an empty receive queue.
 */
#include <gtest/gtest.h>

#include "canlib/VirtualCanBus.h"
#include "sim/CanOpenNode.h"

namespace vsm::sim {
namespace {

using namespace std::chrono_literals;
using can::CanFrame;

// A node whose hooks a test can see.
class ProbeNode : public CanOpenNode {
  public:
    using CanOpenNode::CanOpenNode;
    // Detaches in the derived destructor, while the counting overrides still belong to a live
    // ProbeNode.
    ~ProbeNode() override { Detach(); }
    int resets = 0;
    int syncs = 0;
    std::vector<NmtState> states;

  protected:
    void OnResetApplication() override { ++resets; }
    void OnSync(Duration) override { ++syncs; }
    void OnStateChanged(NmtState s) override { states.push_back(s); }
};

// The node's side of the protocol checked frame by frame from a raw port,
// single-threaded: the test sends, the bus delivers at once, the test reads.
class CanOpenNodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        port->Open();
        node.AttachTo(bus);
        // Boot-up uses COB-ID 0x700 plus node id (0x700 + 9 = 0x709) with one zero byte; it is
        // taken here so tests see only their own replies.
        ASSERT_EQ(port->TryReceive(), CanFrame::Make(0x709, {0x00})) << "boot-up";
        node.WithDictionary([](ObjectDictionary& od) {
            // 14 bytes is more than an expedited reply's 4, so uploading it needs two 7-byte
            // segments.
            od.AddString(0x1008, 0, "Node Nine Name");  // 14 bytes: two segments
            od.AddValue(0x2000, 0, DataType::U8, Access::ReadOnly, 0x55u);
            // A writable Domain with no fixed size, which lets the download test check announced
            // lengths.
            od.Add(0x2100, 0, DataType::Domain, Access::ReadWrite);
        });
    }
    // Delivery is immediate, so every reply the node gives to `f` is already queued when the loop
    // drains the port.
    std::vector<CanFrame> Send(CanFrame f) {
        port->Send(f);
        std::vector<CanFrame> out;
        while (auto r = port->TryReceive()) out.push_back(*r);
        return out;
    }
    // Client request COB-ID is 0x600 + 9; dlc is forced to 8 because the node's SDO frames are
    // compared as full 8-byte frames.
    static CanFrame Sdo(std::initializer_list<std::uint8_t> d) {
        CanFrame f = CanFrame::Make(0x609, d);
        f.dlc = 8;
        return f;
    }
    // Server reply COB-ID is 0x580 + 9.
    static CanFrame Answer(std::initializer_list<std::uint8_t> d) {
        CanFrame f = CanFrame::Make(0x589, d);
        f.dlc = 8;
        return f;
    }

    // Declaration order matters: the bus needs the clock and the port needs the bus, and the node
    // is destroyed first.
    ManualClock clock;
    can::VirtualCanBus bus{clock};
    std::unique_ptr<can::VirtualCanPort> port = bus.OpenPort();
    ProbeNode node{9};
};

// A second node with id 10 boots as 0x70A on the same bus; the fixture's node has already sent its
// boot-up.
TEST_F(CanOpenNodeTest, AttachSendsBootUpAndEntersPreOperational) {
    ProbeNode other(10);
    other.AttachTo(bus);
    const auto f = port->TryReceive();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(*f, CanFrame::Make(0x70A, {0x00}));
    EXPECT_EQ(other.State(), NmtState::PreOperational);
}

TEST_F(CanOpenNodeTest, NmtCommandsMoveTheStateMachine) {
    struct Case {
        std::uint8_t command, target;
        NmtState expected;
    };
    // Command 0x01 starts, 0x02 stops and 0x80 enters pre-operational. Target 0 addresses every
    // node, and target 10 leaves node 9 unchanged.
    const Case cases[] = {
        {0x01, 9, NmtState::Operational},     {0x80, 0, NmtState::PreOperational},
        {0x01, 10, NmtState::PreOperational},  // another node's command
        {0x01, 0, NmtState::Operational},     {0x02, 9, NmtState::Stopped},
        {0x80, 9, NmtState::PreOperational},  {0x02, 0, NmtState::Stopped},
        {0x01, 9, NmtState::Operational},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " to " + std::to_string(c.target));
        Send(CanFrame::Make(0x000, {c.command, c.target}));
        EXPECT_EQ(node.State(), c.expected);
    }
    EXPECT_EQ(node.resets, 0);
    // Reset node: the application resets and the node boots again.
    EXPECT_EQ(Send(CanFrame::Make(0x000, {0x81, 9})),
              std::vector<CanFrame>{CanFrame::Make(0x709, {0x00})});
    EXPECT_EQ(node.resets, 1);
    EXPECT_EQ(node.State(), NmtState::PreOperational);
    // 0x82 broadcast resets communication only, so the reset counter must stay at 1.
    Send(CanFrame::Make(0x000, {0x82, 0}));
    EXPECT_EQ(node.resets, 1) << "reset communication leaves the application alone";
}

TEST_F(CanOpenNodeTest, StoppedNodeIgnoresSdoButNotNmt) {
    Send(CanFrame::Make(0x000, {0x02, 9}));
    // 0x40 asks to upload 0x2000/0; a stopped node sends no answer.
    EXPECT_TRUE(Send(Sdo({0x40, 0x00, 0x20, 0x00})).empty());
    Send(CanFrame::Make(0x000, {0x80, 9}));
    // After 0x80 the same request is answered again.
    EXPECT_EQ(Send(Sdo({0x40, 0x00, 0x20, 0x00})).size(), 1u);
}

TEST_F(CanOpenNodeTest, SdoServerSegmentedUploadFrameByFrame) {
    // 0x41 announces a segmented upload with the size indicated: bytes 4 to 7 hold 14,
    // little-endian.
    EXPECT_EQ(Send(Sdo({0x40, 0x08, 0x10, 0x00})),
              std::vector<CanFrame>{Answer({0x41, 0x08, 0x10, 0x00, 14, 0, 0, 0})});
    // Toggle 0, seven data bytes, more to come.
    EXPECT_EQ(Send(Sdo({0x60})),
              std::vector<CanFrame>{Answer({0x00, 'N', 'o', 'd', 'e', ' ', 'N', 'i'})});
    // 0x11 is the toggle bit 0x10 plus the last-segment bit 0x01: 7 + 7 = 14 bytes delivered.
    EXPECT_EQ(Send(Sdo({0x70})),
              std::vector<CanFrame>{Answer({0x11, 'n', 'e', ' ', 'N', 'a', 'm', 'e'})});
    // The transfer is over: another segment request is refused.
    EXPECT_EQ(Send(Sdo({0x60})),
              std::vector<CanFrame>{Answer({0x80, 0, 0, 0, 0x01, 0x00, 0x04, 0x05})});
}

TEST_F(CanOpenNodeTest, SdoServerAbortsAWrongToggleAndRecordsTheClientsAbort) {
    Send(Sdo({0x40, 0x08, 0x10, 0x00}));
    // The first segment request carries toggle 1 (0x70), so the node aborts with 0x05030000 on
    // 0x1008/0.
    EXPECT_EQ(Send(Sdo({0x70})),
              std::vector<CanFrame>{Answer({0x80, 0x08, 0x10, 0x00, 0x00, 0x00, 0x03, 0x05})});
    // A client abort gets no reply; its bytes 00 00 04 05 are stored as 0x05040000.
    EXPECT_TRUE(Send(Sdo({0x80, 0x08, 0x10, 0x00, 0x00, 0x00, 0x04, 0x05})).empty());
    EXPECT_EQ(node.LastAbortReceived(), 0x05040000u);
    // 0xC0 starts a block upload, which is answered with the same 0x05040001 as an unknown
    // command.
    EXPECT_EQ(Send(Sdo({0xC0, 0x00, 0x20, 0x00})),
              std::vector<CanFrame>{Answer({0x80, 0x00, 0x20, 0x00, 0x01, 0x00, 0x04, 0x05})})
        << "block transfer is not offered";
}

TEST_F(CanOpenNodeTest, SdoServerDownloadsChecksTheAnnouncedSize) {
    // Announced 10 bytes, sends 8 in total: too low at the last segment.
    Send(Sdo({0x21, 0x00, 0x21, 0x00, 10, 0, 0, 0}));
    Send(Sdo({0x00, 1, 2, 3, 4, 5, 6, 7}));
    // 0x1D is toggle 0x10, n = 6 unused bytes (6 << 1 = 0x0C) and last-segment 0x01, so 1 byte
    // arrives: 7 + 1 = 8 < 10 gives abort 0x06070013.
    EXPECT_EQ(Send(Sdo({0x1D, 8})),
              std::vector<CanFrame>{Answer({0x80, 0x00, 0x21, 0x00, 0x13, 0x00, 0x07, 0x06})});
    // Expedited without a size indication: four bytes.
    EXPECT_EQ(Send(Sdo({0x22, 0x00, 0x21, 0x00, 9, 8, 7, 6})),
              std::vector<CanFrame>{Answer({0x60, 0x00, 0x21, 0x00})});
    EXPECT_EQ(node.WithDictionary([](auto& od) { return od.Raw(0x2100, 0); }), (Bytes{9, 8, 7, 6}));
}

TEST_F(CanOpenNodeTest, HeartbeatFollowsObject1017OnTheBusClock) {
    // Set through SDO, as a master would: 250 ms.
    Send(Sdo({0x2B, 0x17, 0x10, 0x00, 0xFA, 0x00}));
    EXPECT_EQ(node.NextDue(), Duration(250ms));
    clock.Advance(249ms);
    bus.Pump();
    EXPECT_FALSE(port->TryReceive().has_value());
    clock.Advance(1ms);
    // Exactly at 250 ms the heartbeat carries 0x7F for pre-operational.
    EXPECT_EQ(port->TryReceive(), CanFrame::Make(0x709, {0x7F}));
    Send(CanFrame::Make(0x000, {0x01, 9}));
    clock.Advance(250ms);
    // After the start command the next heartbeat, 250 ms later, carries 0x05.
    EXPECT_EQ(port->TryReceive(), CanFrame::Make(0x709, {0x05}));
    Send(Sdo({0x2B, 0x17, 0x10, 0x00, 0x00, 0x00}));
    EXPECT_EQ(node.NextDue(), Duration::max()) << "0 ms switches the heartbeat off";
}

TEST_F(CanOpenNodeTest, PdosOnlyWhenOperationalAndRpdosReachTheirHandler) {
    // TPDO 1 sends on 0x189; RPDO 2 listens on 0x309 and hands the data bytes to the lambda.
    node.DefineTpdo(1, 0x189);
    std::vector<Bytes> got;
    node.DefineRpdo(2, 0x309, [&](std::span<const std::uint8_t> d, Duration) {
        got.emplace_back(d.begin(), d.end());
    });
    const Bytes data = {1, 2, 3};
    // In PreOperational neither direction works: the TPDO is refused and the RPDO frame is
    // dropped.
    EXPECT_FALSE(node.SendTpdo(1, data));
    Send(CanFrame::Make(0x309, {4}));
    EXPECT_TRUE(got.empty());
    Send(CanFrame::Make(0x000, {0x01, 9}));
    EXPECT_TRUE(node.SendTpdo(1, data));
    EXPECT_EQ(port->TryReceive(), CanFrame::Make(0x189, {1, 2, 3}));
    Send(CanFrame::Make(0x309, {4, 5}));
    EXPECT_EQ(got, std::vector<Bytes>{Bytes({4, 5})});
    EXPECT_FALSE(node.SendTpdo(3, data)) << "undefined PDO";
    // Bit 31 set in the COB-ID at 0x1800/1 marks TPDO 1 invalid while keeping 0x189.
    node.WithDictionary([](auto& od) { od.template Set<std::uint32_t>(0x1800, 1, 0x80000189u); });
    EXPECT_FALSE(node.SendTpdo(1, data)) << "PDO marked invalid";
}

TEST_F(CanOpenNodeTest, EmergencyFrameLayoutAndStates) {
    // COB-ID 0x080 + 9. The layout is the error code little-endian (0xFF00 becomes 00 FF), then
    // error register 4, then the five extra bytes.
    node.SendEmergency(0xFF00, 4, {1, 2, 3, 4, 5});
    EXPECT_EQ(port->TryReceive(), CanFrame::Make(0x089, {0x00, 0xFF, 4, 1, 2, 3, 4, 5}));
    Send(CanFrame::Make(0x000, {0x02, 9}));
    node.SendEmergency(0xFF00, 4);
    EXPECT_FALSE(port->TryReceive().has_value()) << "a stopped node sends no EMCY";
}

TEST_F(CanOpenNodeTest, SyncReachesTheNodeAndSilenceHidesIt) {
    // SYNC is COB-ID 0x080 with no data, and the node's OnSync counts it.
    Send(CanFrame::Make(0x080, {}));
    EXPECT_EQ(node.syncs, 1);
    // While silent the node neither answers nor reacts; clearing it restores the SDO reply.
    node.SetSilent(true);
    EXPECT_TRUE(Send(Sdo({0x40, 0x00, 0x10, 0x00})).empty());
    Send(CanFrame::Make(0x080, {}));
    EXPECT_EQ(node.syncs, 1);
    node.SetSilent(false);
    EXPECT_EQ(Send(Sdo({0x40, 0x00, 0x10, 0x00})).size(), 1u);
}

}  // namespace
}  // namespace vsm::sim
