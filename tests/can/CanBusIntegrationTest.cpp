// TCAN over the real CANopen master and emulated module nodes on the virtual bus.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "can/TCAN.h"
#include "canlib/CanOpenLibrary.h"
#include "canlib/VirtualCanBus.h"
#include "canlib/VxResult.h"
#include "config/SystemSettings.h"
#include "core/RunState.h"
#include "core/SimBit.h"
#include "platform/Clock.h"
#include "platform/StatusSink.h"
#include "sim/ModuleNode.h"
#include "tests/can/TcanInputs.h"

namespace vsm::test {
namespace {

class TcanOnVirtualBus : public ::testing::Test {
  protected:
    TcanOnVirtualBus() {
        sim::ModuleNodeConfig c;
        c.nodeId = 8;
        c.identity.deviceName = "Emulated VSM Module";
        c.emergencyTexts = {"Overload", "Temp %lf"};
        node = std::make_unique<sim::ModuleNode>(c);
        node->AttachTo(bus);
    }
    ManualClock clock;
    StatusSink status;
    can::VirtualCanBus bus{clock};
    std::unique_ptr<sim::ModuleNode> node;
    can::CanOpenLibrary lib{clock, status, bus.OpenPort()};
    RunState run{.SystemReadyState = 0};  // modules operational: SDOs go out
    TSystemData sd;
    TCAN can{TcanInputsOver(lib, clock, status, sd, run)};
};

TEST_F(TcanOnVirtualBus, ReadsTheDeviceNameAndWritesBack) {
    ASSERT_EQ(can.InitComm(), 0);
    ASSERT_EQ(can.SetOperational(), 0);
    std::array<std::uint8_t, 256> buf{};
    std::uint16_t length = 0;
    ASSERT_EQ(can.ReadSDO(8, 0x1008, 0, length, buf), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), length), "Emulated VSM Module");

    std::vector<std::string> texts;
    EXPECT_EQ(can.EmergencyTexts().ReadEmergencyDescriptions(8, texts), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"Overload", "Temp %lf"}));
    EXPECT_EQ(node->AcknowledgedTexts(), (std::vector<int>{1, 2}));

    // A read of a missing object fails with the node's abort code.
    EXPECT_EQ(can.ReadSDO(8, 0x6FFF, 0, length, buf), vsm::can::VxResult::SdoAborted);
    can.Free();
}

// A bus manager that goes away after its bus was marked simulated leaves no
// callback behind on the library: the card is closed.
TEST_F(TcanOnVirtualBus, DestroyedAfterTheBusWasMarkedSimulatedLeavesNoCallbacks) {
    {
        TCAN other{TcanInputsOver(lib, clock, status, sd, run)};
        ASSERT_EQ(other.InitComm(), 0);
        run.SimulationFlags = SimBit::CanBus;
    }
    EXPECT_EQ(lib.VX_SearchNode(can::CanOpenLibrary::kBoardHandle, 8), can::VxResult::InvalidBoard);
    // The node's emergency has nobody to call.
    node->RaiseModuleEmergency(1);
}

// The result block as the module sends it: nine transmit PDOs of node 8,
// through the real master's receive and callback threads into the hand-over.
class TcanBlocksOnVirtualBus : public TcanOnVirtualBus {
  protected:
    static std::uint32_t CobId(int n) {
        return 0x180u + static_cast<std::uint32_t>(n - 1) * 0x20u + 8u;
    }

    void SetUp() override {
        ASSERT_EQ(can.InitComm(), 0);
        ASSERT_EQ(can.SetOperational(), 0);
        for (int n = 1; n <= 9; ++n) {
            node->DefineTpdo(n, CobId(n));
            ASSERT_EQ(lib.VX_CreatePDO(1, 8, static_cast<std::uint8_t>(n), 0, 1, 8, 7, CobId(n), 0),
                      can::VxResult::Ok)
                << "PDO " << n;
        }
    }
    void TearDown() override { can.Free(); }

    // PDO n carries the floats (base + n, base + n + 0.5); `skip` is left out.
    void SendBlock(std::uint8_t signature, float base, int skip = 0) {
        for (int n = 1; n <= 9; ++n) {
            if (n == skip) continue;
            std::array<std::uint8_t, 8> d{};
            const float a = base + static_cast<float>(n), b = a + 0.5f;
            std::memcpy(d.data(), &a, 4);
            std::memcpy(d.data() + 4, &b, 4);
            if (n == 1) d = {signature, 0, 100, 0, 10, 0, 20, 0};  // 100 cycles
            if (n == 9) d[4] = signature, d[5] = 0;                // the trailer repeats it
            ASSERT_TRUE(node->SendTpdo(n, d)) << "PDO " << n;
        }
    }

    // The library's threads deliver without waiting on time; spin until they have.
    bool Take(TVsmResults& r) {
        for (long spins = 0; spins < 50'000'000; ++spins) {
            if (can.Results().TakeLatestVsmResults(r)) return true;
            std::this_thread::yield();
        }
        return false;
    }
};

TEST_F(TcanBlocksOnVirtualBus, AssemblesACompleteBlockAndHandsItOverOnce) {
    SendBlock(7, 0);
    TVsmResults r;
    ASSERT_TRUE(Take(r));
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.signature, 7);
    EXPECT_EQ(r.cycles, 100);
    EXPECT_FLOAT_EQ(r.i1mean, 2.0f);  // PDO 2: channel 1 means
    EXPECT_FLOAT_EQ(r.q1mean, 2.5f);
    EXPECT_FLOAT_EQ(r.AdcCount, 20);
    EXPECT_FALSE(can.Results().TakeLatestVsmResults(r)) << "handed over once";
}

TEST_F(TcanBlocksOnVirtualBus, ABlockMissingPdo5NeverReachesTheReader) {
    SendBlock(3, 100, 5);
    SendBlock(4, 200);
    TVsmResults r;
    ASSERT_TRUE(Take(r));
    EXPECT_EQ(r.signature, 4) << "only the complete block arrives";
    EXPECT_FLOAT_EQ(r.i1mean, 202.0f);
    EXPECT_FALSE(can.Results().TakeLatestVsmResults(r));
}

}  // namespace
}  // namespace vsm::test
