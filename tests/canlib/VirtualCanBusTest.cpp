#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

#include "canlib/VirtualCanBus.h"
#include "platform/StatusSink.h"
#include "platform/VirtualClock.h"
#include "platform/WorkerThread.h"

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
        due = ticks < tickLimit ? now + period : Duration::max();
    }
    Duration NextDue() const override { return due; }

    VirtualCanBus& bus;
    std::vector<CanFrame> seen;
    std::vector<Duration> times;
    std::optional<std::uint32_t> answerTo;
    Duration due = Duration::max();
    Duration period = 100ms;
    int ticks = 0;
    int tickLimit = 1000;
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

TEST(VirtualCanBus, DirectDeliveryIsOnByDefaultOnlyUnderAVirtualClock) {
    ManualClock manual;
    VirtualClock virtualClock;
    EXPECT_FALSE(VirtualCanBus(manual).DirectDelivery());
    EXPECT_TRUE(VirtualCanBus(virtualClock).DirectDelivery());
}

// A frame handed straight to the receiver never overtakes one still queued
// for the reader or one the reader has taken and not yet handled (it has not
// come back for more).
TEST(VirtualCanBus, DirectDeliveryNeverOvertakesWhatTheReaderHasYetToHandle) {
    ManualClock clock;
    VirtualCanBus bus(clock);
    bus.SetDirectDelivery(true);
    Recorder node(bus);
    bus.Attach(node);
    auto p = bus.OpenPort();
    p->Open();
    std::vector<int> handled, direct;
    const auto send = [&](int n) {
        bus.Transmit(CanFrame::Make(0x180, {static_cast<std::uint8_t>(n)}), &node);
    };
    const auto take = [&] {
        auto f = p->TryReceive();
        if (f) handled.push_back(f->data[0]);
        return f.has_value();
    };
    send(1);
    send(2);
    p->SetReceiver([&](const CanFrame& f) { direct.push_back(f.data[0]); });
    send(3);  // behind 1 and 2, still queued
    ASSERT_TRUE(take());
    send(4);
    while (take()) {
        if (handled.size() == 4) send(5);  // the reader holds 4
    }
    send(6);  // the reader came back empty-handed: straight through
    bus.SetDirectDelivery(false);
    send(7);
    p->SetReceiver(nullptr);
    bus.SetDirectDelivery(true);
    send(8);
    while (take()) {
    }
    EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 4, 5, 7, 8}));
    EXPECT_EQ(direct, (std::vector<int>{6}));
    bus.Detach(node);
}

// Several sending threads, a node answering some frames at once and a node
// sending on its own timer (run by the port's reader, as the CAN library's
// receive thread does): the master's receiver, its reader and a queued
// listener see one and the same order, the answers right behind their
// requests, and the node sees everything but its own frames.
TEST(VirtualCanBus, DirectDeliveryKeepsOneOrderWithSeveralSendersAndATimer) {
    VirtualClock clock;
    StatusSink status;
    ClockParticipant self(clock, "test");
    VirtualCanBus bus(clock);
    Recorder node(bus), ticker(bus);
    node.answerTo = 0x100;
    ticker.due = 1ms;
    ticker.period = 1ms;
    ticker.tickLimit = 40;
    bus.Attach(node);
    bus.Attach(ticker);
    auto sniffer = bus.OpenPort("sniffer");
    sniffer->Open();
    auto master = bus.OpenPort("master");
    master->Open();
    std::mutex seenMutex;
    std::vector<CanFrame> atMaster;
    int direct = 0;
    master->SetReceiver([&](const CanFrame& f) {
        std::lock_guard g(seenMutex);
        atMaster.push_back(f);
        ++direct;
    });
    WorkerThread reader(clock, status, "reader", [&](WorkerThread&) {
        while (auto f = master->Receive()) {
            std::lock_guard g(seenMutex);
            atMaster.push_back(*f);
        }
    });
    constexpr int kSenders = 3, kFrames = 30;
    std::vector<std::unique_ptr<WorkerThread>> senders;
    senders.reserve(kSenders);
    for (int s = 0; s < kSenders; ++s) {
        senders.push_back(std::make_unique<WorkerThread>(
            clock, status, "sender " + std::to_string(s), [&, s](WorkerThread&) {
                auto port = bus.OpenPort("sender");
                port->Open();
                for (int i = 0; i < kFrames; ++i) {
                    const std::uint32_t id = i % 3 == 0 ? 0x100 : 0x200 + s;
                    port->Send(CanFrame::Make(
                        id, {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(i)}));
                    clock.SleepFor(std::chrono::microseconds(300 * (s + 1)));
                }
            }));
    }
    for (auto& s : senders) s->Join();
    clock.SleepFor(100ms);  // past the ticker's last tick
    master->Interrupt();
    reader.Join();

    std::vector<CanFrame> busOrder;
    while (auto f = sniffer->TryReceive()) busOrder.push_back(*f);
    ASSERT_EQ(busOrder.size(), kSenders * kFrames + kSenders * 10 + 40u)
        << "every frame, every answer, every tick";
    EXPECT_EQ(atMaster, busOrder);
    EXPECT_GT(direct, 0) << "the cheap path was taken";
    std::vector<CanFrame> fromOthers;
    for (const CanFrame& f : busOrder)
        if (f.id != 0x101) fromOthers.push_back(f);
    EXPECT_EQ(node.seen, fromOthers);
    std::vector<int> next(kSenders, 0);
    for (std::size_t i = 0; i < busOrder.size(); ++i) {
        const CanFrame& f = busOrder[i];
        if (f.id == 0x100) {
            ASSERT_LT(i + 1, busOrder.size());
            EXPECT_EQ(busOrder[i + 1].id, 0x101u) << "the answer right behind its request";
        }
        if (f.id == 0x100 || (f.id >= 0x200 && f.id < 0x200 + kSenders)) {
            EXPECT_EQ(f.data[1], next[f.data[0]]++) << "each sender's frames in its order";
        }
    }
    bus.Detach(node);
    bus.Detach(ticker);
}

}  // namespace
}  // namespace vsm::can
