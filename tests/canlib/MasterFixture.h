#pragma once

// A CANopen master (CanOpenLibrary) on a virtual bus with emulated module
// nodes, all in one process on a manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "canlib/CanOpenLibrary.h"
#include "canlib/VirtualCanBus.h"
#include "canlib/VxResult.h"
#include "platform/Clock.h"
#include "platform/StatusSink.h"
#include "sim/ModuleNode.h"

namespace vsm::test {
using namespace vsm::can;

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Receives the four callbacks, drains each queue as the bus manager will, and
// lets the test wait (without time) until what it expects has arrived.
class Collector {
  public:
    struct Pdo {
        int node, pdo, length;
        std::array<std::uint8_t, 8> data;
        double time;
    };
    struct Emcy {
        int node;
        std::uint16_t code;
        std::uint8_t byte;
        std::array<std::uint8_t, 5> data;
    };

    void Bind(ICanLibrary& lib, std::uint16_t board) {
        lib_ = &lib;
        board_ = board;
    }
    VxCallback PdoCallback() {
        return [this] {
            Pdo p{};
            std::uint8_t node, pdo, len;
            std::vector<Pdo> got;
            while (lib_->VX_ReadPDOEx(board_, node, pdo, len, p.data, p.time) == 0) {
                p.node = node;
                p.pdo = pdo;
                p.length = len;
                got.push_back(p);
            }
            Add([&] {
                pdos.insert(pdos.end(), got.begin(), got.end());
                ++pdoCalls;
                callbackThread = std::this_thread::get_id();
            });
        };
    }
    VxCallback EmcyCallback() {
        return [this] {
            Emcy e{};
            std::uint8_t node;
            std::vector<Emcy> got;
            while (lib_->VX_GetEmergencyObj(board_, node, e.code, e.byte, e.data) == 0) {
                e.node = node;
                got.push_back(e);
            }
            Add([&] { emcys.insert(emcys.end(), got.begin(), got.end()); });
        };
    }
    VxCallback EventCallback() {
        return [this] {
            std::array<std::uint8_t, 4> e;
            std::vector<std::array<std::uint8_t, 4>> got;
            while (lib_->VX_GetEvent(board_, e[0], e[1], e[2], e[3]) == 0) got.push_back(e);
            Add([&] { events.insert(events.end(), got.begin(), got.end()); });
        };
    }
    VxCallback SyncCallback() {
        return [this] {
            int n = 0;
            while (lib_->VX_CheckSync(board_) == 0) ++n;
            Add([&] { syncs += n; });
        };
    }

    // Waits until `pred` holds over the collected state (called under the lock).
    template <class P>
    void WaitFor(P pred) {
        std::unique_lock l(mutex_);
        cv_.wait(l, [&] { return pred(); });
    }
    template <class F>
    auto Locked(F fn) {
        std::lock_guard l(mutex_);
        return fn();
    }

    std::vector<Pdo> pdos;
    std::vector<Emcy> emcys;
    std::vector<std::array<std::uint8_t, 4>> events;
    int syncs = 0;
    int pdoCalls = 0;
    std::thread::id callbackThread;

  private:
    template <class F>
    void Add(F fn) {
        std::lock_guard l(mutex_);
        fn();
        cv_.notify_all();
    }

    ICanLibrary* lib_ = nullptr;
    std::uint16_t board_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
};

class MasterFixture : public ::testing::Test {
  protected:
    sim::ModuleNode& AddNode(sim::ModuleNodeConfig config) {
        nodes_.push_back(std::make_unique<sim::ModuleNode>(std::move(config)));
        nodes_.back()->AttachTo(bus_);
        return *nodes_.back();
    }
    sim::ModuleNode& AddNode(std::uint8_t id, std::string deviceName = "Emulated Module") {
        sim::ModuleNodeConfig c;
        c.nodeId = id;
        c.identity.deviceName = std::move(deviceName);
        return AddNode(std::move(c));
    }

    void StartLibrary(CanOpenOptions options = {}) {
        auto port = bus_.OpenPort("master");
        masterPort_ = port.get();
        lib_ = std::make_unique<CanOpenLibrary>(clock_, status_, std::move(port), options);
        ASSERT_EQ(lib_->VX_InitBoard(board_, 0, 0, 0, 0), 0);
        collector_.Bind(*lib_, board_);
        ASSERT_EQ(
            lib_->VX_DefineCallbacks(board_, collector_.PdoCallback(), collector_.EmcyCallback(),
                                     collector_.EventCallback(), collector_.SyncCallback()),
            0);
        ASSERT_EQ(lib_->VX_InitInterface(board_, 0, 0), 0);
    }

    struct ReadResult {
        std::int16_t result;
        std::uint32_t abort;
        Bytes data;
    };
    ReadResult Read(int node, std::uint16_t index, std::uint8_t sub, std::uint16_t capacity = 256) {
        Bytes buf(capacity);
        std::uint16_t length = capacity;
        std::uint32_t abort = 0;
        const std::int16_t r = lib_->VX_ReadSDO(board_, static_cast<std::uint8_t>(node), 1, index,
                                                sub, length, buf.data(), abort);
        if (r == 0)
            buf.resize(length);
        else
            buf.clear();
        return {r, abort, buf};
    }
    std::pair<std::int16_t, std::uint32_t> Write(int node, std::uint16_t index, std::uint8_t sub,
                                                 const Bytes& data) {
        std::uint32_t abort = 0;
        const std::int16_t r =
            lib_->VX_WriteSDO(board_, static_cast<std::uint8_t>(node), 1, index, sub,
                              static_cast<std::uint16_t>(data.size()), data.data(), abort);
        return {r, abort};
    }

    // Runs `call` on another thread and moves the clock on by `step` while an
    // SDO caller waits and the library's receive thread is idle (every frame
    // taken): answers in flight are never overtaken by a time-out. For tests
    // whose nodes have no timers.
    template <class F>
    auto WithClockRunning(F call, Duration step) {
        using R = decltype(call());
        std::optional<R> result;
        std::atomic<bool> done{false};
        std::thread caller([&] {
            result.emplace(call());
            done = true;
        });
        while (!done) {
            // Time moves only while the SDO caller waits, never past its
            // deadline, and a wait already due runs before it moves again.
            const Duration deadline = lib_->SdoWaitDeadline();
            if (masterPort_->ReaderIdle() && deadline != kNoDeadline && clock_.Now() < deadline &&
                clock_.DueWaiters() == 0) {
                clock_.Advance(std::min(step, deadline - clock_.Now()));
            } else {
                std::this_thread::yield();
            }
        }
        caller.join();
        return *result;
    }

    // Every frame the sniffer has seen since the last call.
    std::vector<CanFrame> Sniffed() {
        std::vector<CanFrame> frames;
        while (auto f = sniffer_->TryReceive()) frames.push_back(*f);
        return frames;
    }

    // Declared in this order so the library stops before the nodes go.
    ManualClock clock_;
    StatusSink status_;
    StatusRecorder recorder_{status_};
    VirtualCanBus bus_{clock_};
    std::unique_ptr<VirtualCanPort> sniffer_ = [this] {
        auto p = bus_.OpenPort("sniffer");
        p->Open();
        return p;
    }();
    std::vector<std::unique_ptr<sim::ModuleNode>> nodes_;
    Collector collector_;
    std::unique_ptr<CanOpenLibrary> lib_;
    VirtualCanPort* masterPort_ = nullptr;
    std::uint16_t board_ = 0;
};

}  // namespace vsm::test
