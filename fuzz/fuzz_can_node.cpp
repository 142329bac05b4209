// CAN frames into an emulated module node: SDO requests (expedited and
// segmented, both directions, the SROM and emergency services), NMT, SYNC,
// receive PDOs and stray frames, with time moving between them.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "canlib/VirtualCanBus.h"
#include "platform/Clock.h"
#include "sim/ModuleNode.h"
#include "sim/SromTable.h"

namespace {

using namespace vsm;
using namespace vsm::can;

// The node ID both the emulated node and the frames sent to it use.
constexpr std::uint8_t kNode = 8;

// Two SROM devices, one typed entry per line; parsed once, and every input shares the parsed
// tables.
const char* const kSrom = R"(
[device 1]
STR HEADER:DEVICE_NAME = VSM Detection Module
U16 HEADER:REVISION = 3
S32 CALIBRATION:OFFSET = -12
FLT CALIBRATION:CALIB_FREQ = 40
DBL CALIBRATION:XPHASEM = 0.016753
HEX HEADER:KEY = 0102A0FF
[device 2]
STR HEADER:DEVICE_NAME = VSM Preamplifier
U8 HEADER:GAIN = 7
)";

sim::ModuleNodeConfig Config(FuzzedDataProvider& in) {
    static const sim::SromTables srom = sim::ParseSromTables(kSrom);
    sim::ModuleNodeConfig c;
    c.nodeId = kNode;
    c.identity.deviceName = "VSM Detection Module";
    c.emergencyTexts = {"Motor current too high", "Follow error %d", "Temp %lf"};
    c.srom = srom;
    // The SROM delays, the heartbeat period and the emergency record limit come from the input,
    // each in a small range, so both short and long timings are tried.
    c.sromStartup = Milliseconds(in.ConsumeIntegralInRange(0, 300));
    c.sromLoadTime = Milliseconds(in.ConsumeIntegralInRange(0, 300));
    c.heartbeatMs = in.ConsumeIntegralInRange<std::uint16_t>(0, 200);
    c.emergencyRecordLimit = in.ConsumeIntegralInRange<std::size_t>(0, 8);
    // Half the time the node gets one SDO fault. Its index is set only half of those times,
    // otherwise it keeps its default.
    if (in.ConsumeBool()) {
        sim::SdoFault f;
        f.kind = static_cast<sim::SdoFault::Kind>(in.ConsumeIntegralInRange(0, 3));
        if (in.ConsumeBool()) f.index = in.ConsumeIntegral<std::uint16_t>();
        f.atSegment = in.ConsumeIntegralInRange(0, 3);
        f.skip = in.ConsumeIntegralInRange(0, 2);
        c.sdoFaults.push_back(f);
    }
    return c;
}

// Only the first `dlc` data bytes come from the input; the rest keep the frame's defaults.
CanFrame Frame(FuzzedDataProvider& in, std::uint32_t id, std::uint8_t dlc) {
    CanFrame f;
    f.id = id;
    f.dlc = dlc;
    for (std::size_t i = 0; i < dlc; ++i) f.data[i] = in.ConsumeIntegral<std::uint8_t>();
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    ManualClock clock;
    VirtualCanBus bus(clock);
    // The fuzzer's own port: its sends reach the node, and the node's frames come back through
    // TryReceive.
    auto port = bus.OpenPort("fuzz");
    port->Open();
    sim::ModuleNode node(Config(in));
    node.AttachTo(bus);
    int received = 0;
    node.DefineTpdo(1, 0x180 + kNode);
    // An RPDO longer than the 8 bytes of a CAN frame traps.
    node.DefineRpdo(1, 0x200 + kNode, [&](std::span<const std::uint8_t> bytes, Duration) {
        if (bytes.size() > 8) __builtin_trap();
        ++received;
    });

    for (int op = 0; op < 128 && in.remaining_bytes() > 0; ++op) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
            // SDO requests get three of the ten choices. Half of them carry the full 8 bytes and
            // the rest 0 to 8, so short frames reach the server.
            case 0:
            case 1:
            case 2:
                port->Send(
                    Frame(in, cob::SdoRxBase + kNode,
                          in.ConsumeBool() ? 8 : in.ConsumeIntegralInRange<std::uint8_t>(0, 8)));
                break;
            case 3:
                port->Send(Frame(in, cob::Nmt, in.ConsumeIntegralInRange<std::uint8_t>(0, 3)));
                break;
            case 4:
                port->Send(Frame(in, cob::Sync, in.ConsumeIntegralInRange<std::uint8_t>(0, 1)));
                break;
            case 5:
                // Only this case moves the manual clock, so heartbeats and SROM delays fall due
                // only across these jumps of 0 to 2 s.
                clock.Advance(Milliseconds(in.ConsumeIntegralInRange(0, 2000)));
                bus.Pump();
                break;
            case 6:
                port->Send(Frame(in, in.ConsumeIntegral<std::uint16_t>() & cob::StandardIdMask,
                                 in.ConsumeIntegralInRange<std::uint8_t>(0, 8)));
                break;
            case 7:
                node.RaiseModuleEmergency(
                    in.ConsumeIntegral<std::uint8_t>(),
                    {in.ConsumeIntegral<std::uint8_t>(), 0, 0, in.ConsumeIntegral<std::uint8_t>()},
                    in.ConsumeIntegral<std::uint8_t>());
                break;
            case 8: {
                const std::vector<std::uint8_t> bytes =
                    in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 8));
                // PDO numbers 0 to 2 are tried, though only PDO 1 is defined, with 0 to 8 bytes.
                node.SendTpdo(in.ConsumeIntegralInRange(0, 2), bytes);
                break;
            }
            default:
                if (in.ConsumeBool()) {
                    node.PowerOff();
                } else {
                    node.PowerOn();
                }
                break;
        }
        // After every step, each frame the node sent is taken and checked for a length over 8.
        while (auto f = port->TryReceive())
            if (f->dlc > 8) __builtin_trap();
    }
    // Detached before the node and the bus go out of scope.
    node.Detach();
    return 0;
}
