#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "can/CanMapData.h"
#include "can/CanNodeNumbers.h"
#include "can/CanTrace.h"
#include "can/EmergencyHandler.h"
#include "can/EmergencyText.h"
#include "can/ISdoAccess.h"
#include "can/ResultBlock.h"
#include "can/SromReader.h"
#include "canlib/ICanLibrary.h"
#include "controller/ControllerSeams.h"

namespace vsm {

class Clock;
class IControllerChannel;
class IMessageBoxes;
class MessageLoop;
class StatusSink;
struct TSystemData;

// An owner of PDOs other than the VSM result block (the oven, the FORC
// capture). Library thread; must not block.
class IPdoReceiver {
  public:
    virtual ~IPdoReceiver() = default;
    virtual void OnPdo(int node, int pdo, const std::array<std::uint8_t, 8>& data, int length,
                       double timeStamp) = 0;
    // After a callback's drain loop in which this receiver got at least one PDO.
    virtual void OnPdoBatchDone() {}
};

// Everything TCAN uses; the references must outlive it.
struct TCanInputs {
    can::ICanLibrary& library;
    Clock& clock;
    StatusSink& status;
    TSystemData& systemData;
    // The SDO gate: no SDO goes out while this is 2 (modules not operational).
    const std::atomic<int>& systemReadyState;
    const std::atomic<int>& simulationFlags;  // with SimBit::CanBus there is no card
    const std::atomic<int>& optionState;      // below 0 the callbacks stop their work
    MotorFaultRunFlags motorFault;
    IControllerChannel* controller = nullptr;  // for the motor-fault reaction
    IMessageBoxes* boxes = nullptr;
    // Pumped during the waits of the host thread (SROM hand-shake, motor fault).
    MessageLoop* loop = nullptr;
    // The trace list; none when empty. Any thread.
    std::function<void(const std::string&)> trace = {};
};

// The single owner of the CAN interface card: card open and release, node
// bring-up, raw SDO access with tracing and error lines, and the four library
// callbacks. The module services sit in their own pieces, which reach the bus
// through this class's ISdoAccess.
class TCAN final : public ISdoAccess, public IControllerTimeStamp {
  public:
    static constexpr std::uint32_t kInitialAbortBuffer = 0x08000022;  // bytes 22 00 00 08

    explicit TCAN(TCanInputs inputs);
    ~TCAN() override;
    TCAN(const TCAN&) = delete;
    TCAN& operator=(const TCAN&) = delete;

    std::string DeviceName;
    std::string SerialNumber;

    // --- Host thread ---------------------------------------------------------
    // 0 opened (or the bus is simulated), 1 failed and reported.
    int InitComm();
    // Every node operational; the library's result.
    int SetOperational();
    // Releases the card this object opened, whatever the simulation flags say
    // now. Harmless twice; InitComm may open it again.
    void Free();
    std::uint16_t BoardHandle() const { return board_.load(); }
    // Takes the node numbers, trace and axis switches and the data maps from
    // the settings record, after it was read or changed. The bus manager reads
    // the record nowhere else, so the library thread never sees it half
    // rewritten.
    void UpdateSettings();

    // A module's node: registered (as the modules' start-up asks: profile 401,
    // guard time 500 ms, life-time factor 3), searched, set pre-operational,
    // forgotten. The library's results.
    std::int16_t AddNode(int node);
    std::int16_t SearchNode(int node);
    std::int16_t SetPreOperational(int node);
    void DeleteNode(int node);
    // Whether a card is open (false when the bus is simulated).
    bool CardOpen() const { return cardOpen_.load(); }

    // Module registration, before InitComm.
    void AddPdoReceiver(int node, int pdo, IPdoReceiver& receiver);
    // Complete result blocks and the field points of the PSU and BenchEx nodes.
    void SetForcCapture(IForcCapture* capture);

    // --- The pieces ------------------------------------------------------------
    ResultBlock& Results() { return results_; }
    EmergencyHandler& Emergencies() { return emergencies_; }
    EmergencyText& EmergencyTexts() { return emergencyTexts_; }
    SromReader& Srom() { return srom_; }
    CanMapData& MapData() { return mapData_; }

    // --- Any thread ------------------------------------------------------------
    std::int16_t ReadSDO(int node, std::uint16_t index, std::uint8_t subindex,
                         std::uint16_t& length, std::array<std::uint8_t, 256>& data,
                         bool noerr = false, std::uint32_t* abortCode = nullptr) override;
    std::int16_t WriteSDO(int node, std::uint16_t index, std::uint8_t subindex,
                          std::uint16_t length, const std::uint8_t* data, bool noerr = false,
                          std::uint32_t* abortCode = nullptr) override;
    // A module class's typed transfer: as ReadSDO / WriteSDO, but traced when
    // TraceMode has one of `traceBits`, the trace line ending with the value
    // as the module typed it ("U8: 1"); a read's text is made from the bytes
    // received.
    using SdoValueText = std::function<std::string(const std::uint8_t* data, std::uint16_t length)>;
    std::int16_t ReadModuleSDO(int node, std::uint16_t index, std::uint8_t subindex,
                               std::uint16_t& length, std::array<std::uint8_t, 256>& data,
                               int traceBits, const SdoValueText& valueText, bool noerr = false);
    std::int16_t WriteModuleSDO(int node, std::uint16_t index, std::uint8_t subindex,
                                std::uint16_t length, const std::uint8_t* data, int traceBits,
                                const std::string& valueText, bool noerr = false);
    std::int16_t WritePDO(int node, int pdo, const std::array<std::uint8_t, 8>& data);
    // PDO 11 (coil thermometer excitation) on the configured VSM node.
    std::int16_t CreateCoilThermometerPdo();
    // `level` a StatusLevel; the line gets the bus manager's prefix.
    void ErrorStatus(int level, const std::string& text);
    std::int16_t FinishSdo(const char* kind, int node, std::uint16_t index, std::uint8_t subindex,
                           std::uint16_t length, std::int16_t result, std::uint32_t abortBuffer,
                           bool noerr, std::uint32_t* abortCode,
                           int traceBits = CanTraceBit::Vsm | CanTraceBit::Motor,
                           const std::string& traceTail = {});
    double VX_TimeStamp() override { return library_.VX_TimeStamp(); }

    // --- Library thread (the callbacks; none blocks) ------------------------------
    void OnPdoReceived();
    void OnEmergency();
    void OnNetworkEvent();
    void OnSync();

  private:
    bool SimulatedBus() const;
    bool ShuttingDown() const;
    std::int16_t RawRead(int node, std::uint16_t index, std::uint8_t subindex,
                         std::uint16_t& length, std::array<std::uint8_t, 256>& data,
                         std::uint32_t& abortBuffer);
    std::int16_t RawWrite(int node, std::uint16_t index, std::uint8_t subindex,
                          std::uint16_t length, const std::uint8_t* data,
                          std::uint32_t& abortBuffer);
    static DelayContext HostDelay(const TCanInputs& in);

    can::ICanLibrary& library_;
    StatusSink& status_;
    TSystemData& systemData_;
    const std::atomic<int>& systemReadyState_;
    const std::atomic<int>& simulationFlags_;
    const std::atomic<int>& optionState_;
    CanSwitches switches_;
    CanTrace trace_;

    std::atomic<std::uint16_t> board_{0};
    std::atomic<bool> cardOpen_{false};  // VX_InitBoard succeeded and not yet released
    std::atomic<bool> interfaceUp_{false};
    std::atomic<bool> shuttingDown_{false};
    CanNodeNumbers nodes_;
    static constexpr int kNodePsu = 6;

    // Written on the host thread, read on the library thread.
    mutable std::mutex registryMutex_;
    struct Receiver {
        int node, pdo;
        IPdoReceiver* receiver;
    };
    std::vector<Receiver> receivers_;
    IForcCapture* forc_ = nullptr;

    ResultBlock results_;
    EmergencyHandler emergencies_;
    EmergencyText emergencyTexts_;
    SromReader srom_;
    CanMapData mapData_;
};

}  // namespace vsm
