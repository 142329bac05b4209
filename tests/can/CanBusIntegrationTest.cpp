// TCAN over the real CANopen master and emulated module nodes on the virtual bus.

#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
}  // namespace vsm::test
