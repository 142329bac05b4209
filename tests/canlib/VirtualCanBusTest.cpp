#include <gtest/gtest.h>

#include <thread>

#include "canlib/VirtualCanBus.h"

namespace vsm::can {
namespace {

using namespace std::chrono_literals;

// Records what reaches it; may answer a frame, or send one when its time comes.
struct Recorder : IVirtualCanDevice {
    explicit Recorder(VirtualCanBus& b) : bus(b) {}
    void OnFrame(const CanFrame& f, Duration now) override {
        seen.push_back(f);
        times.push_back(now);
        if (answerTo && f.id == *answerTo) bus.Transmit(CanFrame::Make(f.id + 1, {}), this);
    }
    void OnTime(Duration now) override {
        bus.Transmit(CanFrame::Make(0x700, {static_cast<std::uint8_t>(++ticks)}), this);
        due = now + period;
    }
    Duration NextDue() const override { return due; }

    VirtualCanBus& bus;
    std::vector<CanFrame> seen;
    std::vector<Duration> times;
    std::optional<std::uint32_t> answerTo;
    Duration due = Duration::max();
    Duration period = 100ms;
    int ticks = 0;
};

TEST(VirtualCanBus, EveryOtherParticipantGetsEachFrameInOrder) {
    ManualClock clock;
    VirtualCanBus bus(clock);
    Recorder a(bus), b(bus);
    bus.Attach(a);
    bus.Attach(b);
    auto p = bus.OpenPort();
    auto q = bus.OpenPort();
    p->Open();
    q->Open();
    a.answerTo = 0x100;
    clock.Advance(7ms);
    ASSERT_TRUE(p->Send(CanFrame::Make(0x100, {1})));
    bus.Transmit(CanFrame::Make(0x200, {2}), &b);
    // a's answer (0x101) goes out after the frame that caused it, before the next.
    EXPECT_EQ(b.seen,
              (std::vector<CanFrame>{CanFrame::Make(0x100, {1}), CanFrame::Make(0x101, {})}));
    EXPECT_EQ(a.seen,
              (std::vector<CanFrame>{CanFrame::Make(0x100, {1}), CanFrame::Make(0x200, {2})}));
    EXPECT_EQ(a.times.front(), Duration(7ms));
    std::vector<std::uint32_t> atQ, atP;
    while (auto f = q->TryReceive()) atQ.push_back(f->id);
    while (auto f = p->TryReceive()) atP.push_back(f->id);
    EXPECT_EQ(atQ, (std::vector<std::uint32_t>{0x100, 0x101, 0x200}));
    EXPECT_EQ(atP, (std::vector<std::uint32_t>{0x101, 0x200})) << "a port does not hear itself";
    EXPECT_EQ(bus.FrameCount(), 3u);
    bus.Detach(a);
    bus.Detach(b);
}

TEST(VirtualCanBus, FilterCanDropOrChangeFramesInFlight) {
    ManualClock clock;
    VirtualCanBus bus(clock);
    Recorder a(bus);
    bus.Attach(a);
    auto p = bus.OpenPort();
    p->Open();
    bus.SetFilter([](CanFrame& f) {
        if (f.id == 0x181) return false;
        f.data[0] ^= 0xFF;
        return true;
    });
    p->Send(CanFrame::Make(0x181, {1}));
    p->Send(CanFrame::Make(0x182, {1}));
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(a.seen[0], CanFrame::Make(0x182, {0xFE}));
    bus.Detach(a);
}

TEST(VirtualCanBus, ClosedPortNeitherSendsNorReceives) {
    ManualClock clock;
    VirtualCanBus bus(clock);
    auto p = bus.OpenPort();
    auto q = bus.OpenPort();
    q->Open();
    EXPECT_FALSE(p->Send(CanFrame::Make(0x80, {})));
    q->Send(CanFrame::Make(0x80, {}));
    EXPECT_FALSE(p->TryReceive().has_value());
    EXPECT_THROW(p->Receive(), CanTransportError);
}

TEST(VirtualCanBus, InterruptEndsOneReceiveEvenBeforeItBegins) {
    ManualClock clock;
    VirtualCanBus bus(clock);
    auto p = bus.OpenPort();
    p->Open();
    p->Interrupt();
    EXPECT_FALSE(p->Receive().has_value());
    std::thread reader([&] { EXPECT_FALSE(p->Receive().has_value()); });
    p->Interrupt();
    reader.join();
}

// The receiving thread drives the devices' timers through the clock: nothing
// happens until the clock reaches the due time, and missed periods coalesce.
TEST(VirtualCanBus, ReceiveRunsDeviceTimersWhenTheClockGetsThere) {
    ManualClock clock;
    VirtualCanBus bus(clock);
    Recorder heart(bus);
    heart.due = 100ms;
    bus.Attach(heart);
    auto p = bus.OpenPort();
    p->Open();
    std::optional<CanFrame> got;
    std::thread reader([&] { got = p->Receive(); });
    while (clock.Waiters() == 0) std::this_thread::yield();
    EXPECT_EQ(heart.ticks, 0);
    clock.Advance(100ms);
    reader.join();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, CanFrame::Make(0x700, {1}));
    clock.Advance(350ms);
    bus.Pump();
    EXPECT_EQ(heart.ticks, 2) << "one tick for the three missed periods";
    EXPECT_EQ(heart.NextDue(), Duration(550ms));
    bus.Detach(heart);
}

}  // namespace
}  // namespace vsm::can
