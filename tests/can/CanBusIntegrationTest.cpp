// TCAN over the real CANopen master and emulated module nodes on the virtual bus.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "can/CanBusManager.h"
#include "canlib/CanOpenLibrary.h"
#include "canlib/VirtualCanBus.h"
#include "canlib/VxResult.h"
#include "config/SystemSettings.h"
#include "option/OptionContext.h"
#include "platform/Clock.h"
#include "platform/StatusSink.h"
#include "sim/ModuleNode.h"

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
        ctx.SystemReadyState = 0;
    }
    ManualClock clock;
    StatusSink status;
    can::VirtualCanBus bus{clock};
    std::unique_ptr<sim::ModuleNode> node;
    can::CanOpenLibrary lib{clock, status, bus.OpenPort()};
    OptionContext ctx;
    TSystemData sd;
    TCAN can{TCanInputs{lib, clock, status, ctx, sd, nullptr, nullptr, {}}};
};

TEST_F(TcanOnVirtualBus, ReadsTheDeviceNameAndWritesBack) {
    ASSERT_EQ(can.InitComm(), 0);
    ASSERT_EQ(can.SetOperational(), 0);
    std::array<std::uint8_t, 256> buf{};
    std::uint16_t length = 0;
    ASSERT_EQ(can.ReadSDO(8, 0x1008, 0, length, buf), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), length), "Emulated VSM Module");

    std::vector<std::string> texts;
    EXPECT_EQ(can.ReadEmergencyDescriptions(8, texts), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"Overload", "Temp %lf"}));
    EXPECT_EQ(node->AcknowledgedTexts(), (std::vector<int>{1, 2}));

    // A read of a missing object fails with the node's abort code.
    EXPECT_EQ(can.ReadSDO(8, 0x6FFF, 0, length, buf), vsm::can::VxResult::SdoAborted);
    can.Free();
}

// The result block as the module sends it: nine transmit PDOs of node 8,
// through the real master's receive and callback threads into the hand-over.
TEST_F(TcanOnVirtualBus, AssemblesTheResultBlockFromTheNodesPdos) {
    ASSERT_EQ(can.InitComm(), 0);
    ASSERT_EQ(can.SetOperational(), 0);
    auto cobId = [](int n) { return 0x180u + static_cast<std::uint32_t>(n - 1) * 0x20u + 8u; };
    for (int n = 1; n <= 9; ++n) {
        node->DefineTpdo(n, cobId(n));
        ASSERT_EQ(lib.VX_CreatePDO(1, 8, static_cast<std::uint8_t>(n), 0, 1, 8, 7, cobId(n), 0),
                  can::VxResult::Ok)
            << "PDO " << n;
    }
    auto floats = [](float a, float b) {
        std::array<std::uint8_t, 8> d{};
        std::memcpy(d.data(), &a, 4);
        std::memcpy(d.data() + 4, &b, 4);
        return d;
    };
    for (int n = 1; n <= 9; ++n) {
        std::array<std::uint8_t, 8> d = floats(static_cast<float>(n), n + 0.5f);
        if (n == 1) d = {7, 0, 100, 0, 10, 0, 20, 0};  // signature 7, 100 cycles
        if (n == 9) d[4] = 7, d[5] = 0;                 // the trailer repeats the signature
        ASSERT_TRUE(node->SendTpdo(n, d)) << "PDO " << n;
    }
    // The library's threads deliver without waiting on time; spin until they have.
    TVsmResults r;
    bool taken = false;
    for (long spins = 0; spins < 50'000'000 && !taken; ++spins) {
        taken = can.TakeLatestVsmResults(r);
        if (!taken) std::this_thread::yield();
    }
    ASSERT_TRUE(taken);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.signature, 7);
    EXPECT_EQ(r.cycles, 100);
    EXPECT_FLOAT_EQ(r.i1mean, 2.0f);  // PDO 2: channel 1 means
    EXPECT_FLOAT_EQ(r.q1mean, 2.5f);
    EXPECT_FLOAT_EQ(r.AdcCount, 20);
    EXPECT_FALSE(can.TakeLatestVsmResults(r)) << "handed over once";
    can.Free();
}

}  // namespace
}  // namespace vsm::test
