#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "canlib/CanFrame.h"
#include "canlib/VirtualCanBus.h"
#include "sim/Faults.h"
#include "sim/ObjectDictionary.h"

namespace vsm::sim {

using can::CanFrame;
using can::NmtState;

// An emulated CANopen node (CiA 301 slave), the base of every module
// emulator: object dictionary, SDO server (expedited and segmented, both
// directions), NMT state machine with boot-up, heartbeat producer, transmit
// and receive PDOs, EMCY producer, timers and fault injection.
//
// It runs no thread: the VirtualCanBus drives it. Everything it does happens
// under the bus lock, on whichever thread drives the bus; its public methods
// take that lock themselves, so a test thread may call them at any time.
// Derived emulators override the protected hooks, which run under the lock
// and must not block, and call Detach() in their own destructor so the bus
// never calls into a half-destroyed emulator.
class CanOpenNode : public can::IVirtualCanDevice {
  public:
    explicit CanOpenNode(std::uint8_t nodeId);
    ~CanOpenNode() override;
    CanOpenNode(const CanOpenNode&) = delete;
    CanOpenNode& operator=(const CanOpenNode&) = delete;

    // Attaches the node and powers it on (boot-up message). Detach on
    // destruction at the latest.
    void AttachTo(can::VirtualCanBus& bus);
    void Detach();

    std::uint8_t NodeId() const { return nodeId_; }
    NmtState State() const;

    // Power: on sends boot-up and enters pre-operational; off is silent.
    void PowerOn();
    void PowerOff();

    // Runs `fn` with the dictionary under the bus lock.
    template <class F>
    decltype(auto) WithDictionary(F&& fn) {
        auto g = Guard();
        return fn(od_);
    }

    // Transmit PDO n with its communication parameters at 0x1800 + n - 1.
    void DefineTpdo(int n, std::uint32_t cobId, std::uint8_t transmissionType = 255);
    // Receive PDO n at 0x1400 + n - 1; `handler` runs under the bus lock.
    void DefineRpdo(int n, std::uint32_t cobId,
                    std::function<void(std::span<const std::uint8_t> data, Duration now)> handler);
    // Sends transmit PDO n when operational and the PDO is valid; false when
    // not sent (state, undefined, disabled, or dropped by a fault).
    bool SendTpdo(int n, std::span<const std::uint8_t> data);

    // EMCY: error code, the byte after it (error register) and 5 data bytes.
    // Sent in pre-operational and operational.
    virtual void SendEmergency(std::uint16_t code, std::uint8_t errorByte,
                               std::array<std::uint8_t, 5> data = {});

    // Fault injection.
    void InjectSdoFault(SdoFault fault);
    void InjectPdoFault(PdoFault fault);
    void ClearFaults();
    // A silent node answers nothing and sends nothing (a node that is absent).
    void SetSilent(bool silent);

    // Observations for tests.
    std::optional<std::uint32_t> LastAbortReceived() const;
    int SdoRequestCount() const;

    // Timers on the bus clock, run from OnTime. Missed periods coalesce into
    // one call. Returns an id for StopTimer.
    int StartTimer(Duration first, Duration period, std::function<void(Duration now)> fn);
    void StopTimer(int id);

    // IVirtualCanDevice: called by the bus under its lock.
    void OnFrame(const CanFrame& frame, Duration now) override;
    void OnTime(Duration now) override;
    Duration NextDue() const override;

  protected:
    // Hooks for emulators, under the bus lock.
    // Power-on and NMT resets, before the boot-up message goes out.
    virtual void OnBoot() {}
    virtual void OnStateChanged(NmtState /*state*/) {}
    // NMT reset node: the application's objects go back to their power-on values.
    virtual void OnResetApplication() {}
    virtual void OnSync(Duration /*now*/) {}
    virtual void OnOtherFrame(const CanFrame& /*frame*/, Duration /*now*/) {}

    ObjectDictionary& Od() { return od_; }
    void Transmit(const CanFrame& frame);
    Duration Now() const;
    // The bus lock when attached, else the node's own.
    std::unique_lock<std::recursive_mutex> Guard() const;
    // Boot as after power-on or an NMT reset: boot-up message, pre-operational.
    void Boot();
    // Runs `fn` after the SDO answer now being prepared has gone out (a reset
    // command must be acknowledged before the node restarts).
    void AfterAnswer(std::function<void()> fn) { afterAnswer_.push_back(std::move(fn)); }

  private:
    struct Transfer {
        enum class Mode { None, Upload, Download } mode = Mode::None;
        std::uint16_t index = 0;
        std::uint8_t sub = 0;
        Bytes data;
        std::size_t offset = 0;
        std::uint8_t toggle = 0;
        std::optional<std::uint32_t> size;
        int segment = 0;
    };
    struct Timer {
        Duration due;
        Duration period;
        std::function<void(Duration)> fn;
    };
    struct Rpdo {
        int n;
        std::function<void(std::span<const std::uint8_t>, Duration)> handler;
    };

    void HandleNmt(const CanFrame& frame);
    void HandleSdo(const CanFrame& frame);
    void ServeSdo(const CanFrame& request);
    void SendSdo(std::array<std::uint8_t, 8> data);
    void SendAbort(std::uint16_t index, std::uint8_t sub, SdoAbort code);
    void SetState(NmtState state);
    void RestartHeartbeat();
    std::optional<SdoFault> MatchSdoFault(std::uint16_t index, std::uint8_t sub, int segment);

    const std::uint8_t nodeId_;
    can::VirtualCanBus* bus_ = nullptr;
    mutable std::recursive_mutex ownMutex_;
    ObjectDictionary od_;
    NmtState state_ = NmtState::BootUp;
    bool powered_ = false;
    bool silent_ = false;
    Transfer transfer_;
    std::vector<SdoFault> sdoFaults_;
    std::vector<PdoFault> pdoFaults_;
    std::optional<std::uint32_t> lastAbort_;
    int sdoRequests_ = 0;
    std::map<int, Timer> timers_;
    int nextTimer_ = 1;
    int heartbeatTimer_ = 0;
    std::map<int, Rpdo> rpdos_;  // by PDO number; the COB-ID is read from 0x1400 + n - 1
    std::vector<std::function<void()>> afterAnswer_;
};

}  // namespace vsm::sim
