#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "canlib/ICanLibrary.h"
#include "config/calibration/SromSource.h"
#include "controller/ControllerSeams.h"

namespace vsm {

class Clock;
class IControllerChannel;
class IMessageBoxes;
class StatusSink;
struct RunState;
struct TSystemData;

// The VSM module's result block of one run of cycles, as the PDO assembly
// fills it field by field.
struct TVsmResults {
    float i1mean = 0, q1mean = 0, i2mean = 0, q2mean = 0, imotmean = 0, qmotmean = 0;
    float i1sqr = 0, q1sqr = 0, i2sqr = 0, q2sqr = 0, imotsqr = 0, qmotsqr = 0;
    float iq1sqr = 0, iq2sqr = 0, iqmotsqr = 0;
    std::uint8_t status = 0;
    float AdcSignal = 0, AdcSignal2 = 0;
    float AdcCount = 0, AdcCount2 = 0;
    std::int32_t signature = 0;
    std::int32_t cycles = 0;
    // Hand-over flag: 1 a complete block not yet taken, 0 taken or none,
    // 2 a block was dropped incomplete while no complete one was waiting.
    std::int32_t valid = 0;
    double timestamp = 0;
};

// The coil thermometer's reading by PDO 10.
struct TCoilReading {
    double CoilTimeStamp = 0;
    float CoilResistance = 0;
    std::uint8_t CoilStatus = 0;
};

// --- Interfaces the module classes fill ---------------------------------------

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

// Where complete blocks and field points go during FORC acquisition; it locks
// its own buffers. Library thread; must not block.
class IForcCapture {
  public:
    virtual ~IForcCapture() = default;
    virtual void AddVsmBlock(const TVsmResults& block, bool withSimulatedPsuPoint) = 0;
    virtual void AddFieldPoint(double timeStamp, float value, std::uint16_t raw) = 0;
};

// The VSM module's parameter cache (cycles 16, signature 53). Library thread.
class IVsmParameterCache {
  public:
    virtual ~IVsmParameterCache() = default;
    virtual void CacheParameter(int number, double value) = 0;
};

// A module as the emergency poll sees it. Host thread.
class IEmergencyModule {
  public:
    virtual ~IEmergencyModule() = default;
    virtual int Node() const = 0;
    // False for an oven that did not answer at start-up.
    virtual bool Present() const { return true; }
    // The module's emergency count (its parameter 5); 0 or the library's code.
    virtual int ReadEmergencyCount(int& count) = 0;
    // The module's emergency texts (entry k - 1 describes emergency k).
    virtual std::vector<std::string> EmergencyTexts() const = 0;
};

// What the motor-fault reaction asks of other subsystems. Host or
// measurement thread.
class IMotorFaultActions {
  public:
    virtual ~IMotorFaultActions() = default;
    virtual void MotorOff() {}              // motor parameter 8 := 0
    virtual void StopMeasurement(int) {}    // the measurement thread, by mode
    virtual void RaisePositioningStop() {}  // the positioning stop flag
};

// Everything TCAN uses; the references must outlive it.
struct TCanInputs {
    can::ICanLibrary& library;
    Clock& clock;
    StatusSink& status;
    RunState& run;
    TSystemData& systemData;
    IControllerChannel* controller = nullptr;  // for the motor-fault reaction
    IMessageBoxes* boxes = nullptr;
    // The trace list; none when empty. Any thread.
    std::function<void(const std::string&)> trace;
};

// Trace bits of TraceMode this class looks at.
namespace CanTraceBit {
constexpr int Vsm = 2;
constexpr int Motor = 4;
}  // namespace CanTraceBit

// The single owner of the CAN interface card: card open and release, node
// bring-up, raw SDO access with tracing and error lines, the four library
// callbacks with the VSM result-block assembly, the emergency poll, the
// motor-fault reaction, and the module services (SROM table, emergency texts,
// data-map channels).
class TCAN final : public ISromSource, public IMapDataMerge, public IControllerTimeStamp {
  public:
    static constexpr int kNoValue = -99999999;
    // Results of ReadSromData besides 0 and the library's codes.
    static constexpr int kSromNotReady = 100;   // the module never got the table ready
    static constexpr int kSromTooLong = 101;    // the table did not end within kMaxSromEntries
    static constexpr int kMaxSromEntries = 1000;
    static constexpr int kMaxEmergencyPasses = 64;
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
    // Releases the card unless the bus is simulated. Harmless twice.
    void Free();
    std::uint16_t BoardHandle() const { return board_.load(); }
    // Takes the node numbers from the settings (after they are read).
    void UpdateNodeNumbers();

    // Module registration, before InitComm.
    void AddPdoReceiver(int node, int pdo, IPdoReceiver& receiver);
    void SetForcCapture(IForcCapture* capture);
    void SetVsmParameterCache(IVsmParameterCache* cache);
    void SetEmergencyModules(std::vector<IEmergencyModule*> modulesVsmMotorOven);
    void SetMotorFaultActions(IMotorFaultActions* actions);
    void SetMotorFaultEmergencies(std::array<int, 4> positions);
    void SetAdcFolding(double midCounts, double maxCounts);

    // --- Any thread ------------------------------------------------------------
    std::int16_t ReadSDO(int node, std::uint16_t index, std::uint8_t subindex,
                         std::uint16_t& length, std::array<std::uint8_t, 256>& data,
                         bool noerr = false);
    std::int16_t WriteSDO(int node, std::uint16_t index, std::uint8_t subindex,
                          std::uint16_t length, const std::uint8_t* data);
    std::int16_t WritePDO(int node, int pdo, const std::array<std::uint8_t, 8>& data);
    // PDO 11 (coil thermometer excitation) on the configured VSM node.
    std::int16_t CreateCoilThermometerPdo();
    void ErrorStatus(int mode, const std::string& text);

    // The reader of the result block (measurement thread): copies the block
    // and clears its flag, all under one lock; false when none is waiting.
    bool TakeLatestVsmResults(TVsmResults& block);
    TVsmResults LatestVsmResults() const;
    TCoilReading CoilReading() const;

    // --- Library thread (the callbacks; none blocks) ------------------------------
    void OnPdoReceived();
    void OnEmergency();
    void OnNetworkEvent();
    void OnSync();

    // --- Host thread: module services ------------------------------------------
    // Mode 0 or 1 normal; 2 final poll (also reports a pending repeat line).
    // Returns the number of passes; stops after kMaxEmergencyPasses and says so.
    int PollEmergencies(int mode);
    // Host or measurement thread.
    void HandleMotorFault(bool quiet, int node, const std::string& text,
                          const std::array<std::uint8_t, 8>& record);
    int ReadSromData(int node, int device, std::vector<std::string>& lines) override;
    int ReadEmergencyDescriptions(int node, std::vector<std::string>& lines);

    // Data-map channels. Any thread.
    int GetCanMapData(bool interactive, std::uint32_t mask, std::array<std::string, 30>& fields);
    int GetCanMapData(std::string& reply);
    static int MergeCanMapData(const std::string& canReply, std::string& controllerReply);
    void MergeCanMapData(std::string& reply) override;

    double VX_TimeStamp() override { return library_.VX_TimeStamp(); }

    int MotorFault() const;

  private:
    bool Tracing(int bits) const;
    void Trace(const std::string& line);
    bool ShuttingDown() const;
    void AssembleVsm(int pdo, const std::array<std::uint8_t, 8>& d, double timeStamp);
    std::string DecodeMapValue(int type, const std::uint8_t* data, std::uint16_t length) const;
    int ReportedSromFailure(int node, int device, int code, const std::string& what,
                            std::vector<std::string>& lines);

    can::ICanLibrary& library_;
    Clock& clock_;
    StatusSink& status_;
    RunState& run_;
    TSystemData& systemData_;
    IControllerChannel* controller_;
    IMessageBoxes* boxes_;
    std::function<void(const std::string&)> trace_;

    std::atomic<std::uint16_t> board_{0};
    std::atomic<bool> interfaceUp_{false};
    std::atomic<bool> shuttingDown_{false};
    std::atomic<int> nodeVsm_, nodeMotor_, nodeOven_, nodeBenchex_;
    static constexpr int kNodePsu = 6;

    // Registrations: written on the host thread before InitComm, read on the
    // library thread; under registryMutex_ all the same.
    mutable std::mutex registryMutex_;
    struct Receiver {
        int node, pdo;
        IPdoReceiver* receiver;
    };
    std::vector<Receiver> receivers_;
    IForcCapture* forc_ = nullptr;
    IVsmParameterCache* vsmCache_ = nullptr;
    std::vector<IEmergencyModule*> emergencyModules_;
    IMotorFaultActions* motorActions_ = nullptr;
    std::array<int, 4> motorFaultEmergencies_{};
    double midAdcCounts_ = 32767, maxAdcCounts_ = 65535;

    // Library thread only.
    TVsmResults accumulator_;
    int blockFlags_ = 0;

    // The hand-over: written by the library thread, taken by the reader.
    mutable std::mutex resultsMutex_;
    TVsmResults latest_;
    TCoilReading coil_;

    // PollEmergencies only (host thread).
    int lastKey_ = -1;
    std::string lastText_;
    int repeatCount_ = 0;
};

// Formats a module's emergency text with the arguments of its 8-byte record:
// only %d %i %u %x %X %f %e %E %g %G (flags, width, precision; "l" dropped)
// and "%%" are taken; one to four placeholders. Anything else, or no
// placeholder, gives the text unchanged. Never reads past the record.
std::string FormatEmergencyText(const std::string& text, const std::array<std::uint8_t, 8>& record);

}  // namespace vsm
