// A frame's trip between the CAN library and an emulated node over the
// virtual bus. Acquisition polls the module with expedited SDOs every ~30 ms,
// so under the virtual clock this round trip, not the instrument's time, sets
// how fast an emulated run goes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "canlib/CanOpenLibrary.h"
#include "canlib/VirtualCanBus.h"
#include "platform/Event.h"
#include "platform/StatusSink.h"
#include "platform/VirtualClock.h"
#include "sim/ModuleNode.h"

namespace {

namespace sim = vsm::sim;
using vsm::can::CanOpenLibrary;

constexpr std::uint8_t kNode = 8;
constexpr std::uint16_t kObject = 0x2300;  // a read-write U32 the bench adds
constexpr int kPdo = 1;
constexpr std::uint32_t kPdoCobId = 0x180 + kNode;  // TPDO1

// The virtual clock with the bus's default (frames for the master handed over
// on the sending thread), the virtual clock with frames queued for the
// library's receive thread as on real time, and real time.
enum class ClockKind { Virtual, VirtualQueued, Real };

std::unique_ptr<vsm::Clock> MakeClock(ClockKind kind) {
    if (kind != ClockKind::Real) return std::make_unique<vsm::VirtualClock>();
    return std::make_unique<vsm::RealClock>();
}

// The master with its two threads, one emulated module node, and the bench's
// own thread taking part in the clock.
struct Bench {
    explicit Bench(ClockKind kind) : clock(MakeClock(kind)) {
        if (kind == ClockKind::VirtualQueued) bus.SetDirectDelivery(false);
        sim::ModuleNodeConfig c;
        c.nodeId = kNode;
        node = std::make_unique<sim::ModuleNode>(c);
        node->WithDictionary([](sim::ObjectDictionary& od) {
            od.AddValue(kObject, 0, sim::DataType::U32, sim::Access::ReadWrite, 0u);
        });
        node->DefineTpdo(kPdo, kPdoCobId);
        node->AttachTo(bus);
        lib = std::make_unique<CanOpenLibrary>(*clock, status, bus.OpenPort("master"));
        lib->VX_InitBoard(board, 0, 0, 0, 0);
        lib->VX_DefineCallbacks(
            board,
            [this] {
                std::uint8_t n, p, len;
                std::array<std::uint8_t, 8> data;
                double t;
                while (lib->VX_ReadPDOEx(board, n, p, len, data, t) == 0) pdoArrived.Set();
            },
            nullptr, nullptr, nullptr);
        lib->VX_InitInterface(board, 0, 0);
        lib->VX_CreatePDO(board, kNode, kPdo, 0, 0, 4, 0, kPdoCobId, 0);
        lib->VX_SetOperational(board, kNode);
    }
    ~Bench() {
        // The callback reaches the library through `lib`: stop it first.
        lib->VX_ReleaseBoard(board);
        lib.reset();
        node.reset();
    }

    std::unique_ptr<vsm::Clock> clock;
    vsm::StatusSink status;
    vsm::ClockParticipant self{*clock, "bench"};
    vsm::can::VirtualCanBus bus{*clock};
    std::unique_ptr<sim::ModuleNode> node;
    std::unique_ptr<CanOpenLibrary> lib;
    std::uint16_t board = 0;
    vsm::Event pdoArrived{*clock, vsm::Event::Reset::Auto};
};

void SdoRead(benchmark::State& state, ClockKind kind) {
    Bench b(kind);
    for (auto _ : state) {
        std::array<std::uint8_t, 4> buf{};
        std::uint16_t length = buf.size();
        std::uint32_t abort = 0;
        if (b.lib->VX_ReadSDO(b.board, kNode, 1, kObject, 0, length, buf.data(), abort) != 0)
            state.SkipWithError("SDO read failed");
    }
}

void SdoWrite(benchmark::State& state, ClockKind kind) {
    Bench b(kind);
    std::uint32_t value = 0;
    for (auto _ : state) {
        ++value;
        std::uint32_t abort = 0;
        if (b.lib->VX_WriteSDO(b.board, kNode, 1, kObject, 0, 4,
                               reinterpret_cast<const std::uint8_t*>(&value), abort) != 0)
            state.SkipWithError("SDO write failed");
    }
}

// From the node's transmit PDO to the library's PDO callback, which drains
// the receive queue.
void PdoDelivery(benchmark::State& state, ClockKind kind) {
    Bench b(kind);
    const std::array<std::uint8_t, 4> data{1, 2, 3, 4};
    for (auto _ : state) {
        if (!b.node->SendTpdo(kPdo, data)) state.SkipWithError("PDO not sent");
        b.pdoArrived.Wait();
    }
}

}  // namespace

BENCHMARK_CAPTURE(SdoRead, virtual_clock, ClockKind::Virtual)->UseRealTime();
BENCHMARK_CAPTURE(SdoRead, virtual_clock_queued, ClockKind::VirtualQueued)->UseRealTime();
BENCHMARK_CAPTURE(SdoRead, real_clock, ClockKind::Real)->UseRealTime();
BENCHMARK_CAPTURE(SdoWrite, virtual_clock, ClockKind::Virtual)->UseRealTime();
BENCHMARK_CAPTURE(SdoWrite, virtual_clock_queued, ClockKind::VirtualQueued)->UseRealTime();
BENCHMARK_CAPTURE(SdoWrite, real_clock, ClockKind::Real)->UseRealTime();
BENCHMARK_CAPTURE(PdoDelivery, virtual_clock, ClockKind::Virtual)->UseRealTime();
BENCHMARK_CAPTURE(PdoDelivery, virtual_clock_queued, ClockKind::VirtualQueued)->UseRealTime();
BENCHMARK_CAPTURE(PdoDelivery, real_clock, ClockKind::Real)->UseRealTime();
