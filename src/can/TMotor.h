#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "can/EmergencyHandler.h"
#include "can/MotorParameters.h"
#include "can/TMotorResults.h"
#include "platform/Delay.h"

namespace vsm {

class IControllerChannel;
class StatusSink;
class TCAN;
struct TMotorCalibration;
struct TSystemData;

// A guarded move of the positioning layer: (margin, direction, target) ->
// 0 when the move did what the caller expected.
using MotorMoveFunction = std::function<int(double margin, int direction, double target)>;

// Everything TMotor uses; the references must outlive it.
struct TMotorInputs {
    TCAN& can;
    DelayContext delay;
    StatusSink& status;
    // MotorCrossover is written at initialization; TraceMode, NodeMOTOR read.
    TSystemData& systemData;
    // The motor calibration: read throughout, EnableFollowError cleared for
    // old firmware, MaxTravel set at initialization.
    TMotorCalibration& calibration;
    const std::atomic<int>& simulationFlags;  // SimBit: CanBus no card, MotorModule simulated
    // Loads the motor calibration from the SROM tables just read (the
    // calibration files' loader); none: the calibration stays as it is.
    std::function<void(const std::vector<std::string>& module,
                       const std::vector<std::string>& head)>
        loadCalibration = {};
    // SetOscillation's steps run only while this is false (the measurement
    // stop flag).
    const std::atomic<bool>* measurementStop = nullptr;
    // The oven is active: the amplitude is capped at 2 mm.
    std::function<bool()> ovenActive = {};
    // The measure dialog is measuring or a sample scan runs: the follow-error
    // limit follows the amplitude.
    std::function<bool()> measuringOrScanning = {};
    // MonitorMotorSystem's status and pressure.
    IControllerChannel* controller = nullptr;
};

// The linear motor module that moves and vibrates the sample rod: its
// parameter table with typed, unit-converting access and a cache, the
// start-up with its controller settings, the oscillation and the gentle
// amplitude changes, the oven cap and the low-pressure watch.
//
// Threads: the host, measurement and locate threads all call it. Each
// transfer with its cache entry is serialized by the module's lock; the
// long operations (Initialize, SetOscillation, SetAmplitude) are not, and
// callers keep them from overlapping.
class TMotor final : public IEmergencyModule, public IMotorFaultActions {
  public:
    static constexpr double kOvenAmplitudeLimit = 2.0;      // mm
    static constexpr double kDefaultMeasureFrequency = 40;  // Hz, before any calibration
    // Result of a parameter-8 write refused because of a motor fault.
    static constexpr int kRefusedByMotorFault = -1;
    static constexpr int kNotInTable = 3;
    static constexpr int kNoCard = 6;
    // A read that brought fewer bytes than the parameter's type holds.
    static constexpr int kShortAnswer = 13;

    explicit TMotor(TMotorInputs inputs);
    ~TMotor() override;
    TMotor(const TMotor&) = delete;
    TMotor& operator=(const TMotor&) = delete;

    // Identification; "Simulating" when simulated. Written by Initialize
    // (host thread), read afterwards.
    double CounterResolution = 0;
    std::string DeviceName = "Veltrix Motor Module";
    std::string HardwareVersion = "unknown";
    std::string SoftwareVersion = "unknown";
    std::vector<std::string> SromDataModule;
    std::vector<std::string> SromDataHead;
    std::vector<std::string> EmergencyDescription;
    int PressureTooLowCount = 0;

    // --- Typed access (any thread) -------------------------------------------
    // 0 success, 3 not in the table, 6 no card, -1 a state change refused
    // during a motor fault, else the library's code.
    int SendSDO(int param, double value);
    int SendSDO(int param, int value);
    int ReadSDO(int param, double& value);
    int ReadSDO(int param, int& value);
    int ReadSDO(int param, std::string& value);  // domains: device name, versions
    // A short or failed read is a failure and leaves an all-zero record.
    int ReadSDO(int param, TMotorResults& value);
    // The last value written or read (the cache).
    double CachedValue(int param) const;

    // --- Life cycle (host thread) -----------------------------------------------
    int Initialize(int CanId);
    int Finalize(bool IsReset);

    // --- Motion (host, measurement or locate thread) -----------------------------
    int SetOscillation(double Amplitude, double Frequency, bool bInit);
    int SetAmplitude(double NewAmplitude, double Rate);
    // 0 nothing done, 1 amplitude lowered, 2 lowering failed.
    int MonitorMotorSystem();

    // --- State ---------------------------------------------------------------------
    bool Simulated() const;
    bool NoCard() const;
    int NodeId() const { return node_.load(); }
    // Newer firmware took the feature switch: positioning reads the position
    // back differently.
    bool NewerFirmware() const { return newerFirmware_.load(); }
    // The motor calibration it works with (positioning reads and rewrites
    // the travel limits in it).
    TMotorCalibration& Calibration() const { return cal_; }
    // The four emergency numbers that are motor faults (0: none).
    std::array<int, 4> MotorFaultEmergencies() const;

    // The guarded move Initialize uses to drive a running rod to its lower
    // end; positioning sets it. Without one, a plain move to the target.
    void SetMoveFunction(MotorMoveFunction move);
    // The other subsystems' part of the motor-fault reaction (stop the
    // measurement, raise the positioning stop), passed on from here.
    void SetOtherFaultActions(IMotorFaultActions* others);

    // IEmergencyModule (host thread).
    int Node() const override { return node_.load(); }
    int ReadEmergencyCount(int& count) override;
    std::vector<std::string> EmergencyTexts() const override;

    // IMotorFaultActions: switching the motor off is always allowed.
    void MotorOff() override;
    void StopMeasurement(int mode) override;
    void RaisePositioningStop() override;

  private:
    int Transfer(int param, double& value, bool write, bool integer);
    int WriteRaw(const SdoParameter& p, double value, bool integer);
    int ReadRaw(const SdoParameter& p, double& value);
    void SimulatedWrite(int param, double value);
    void ClearSimulationCache();
    int InitializeLive();
    int InitializeFailure(int result, const char* step);
    void ReadVersions(int& result);
    void ApplyFirmwareVersion();
    void FindMotorFaultEmergencies();
    void WriteControllerSettings();
    int StartFromOn();
    int StartFromOff();
    int PlainMove(double target);
    bool StopRequested() const;
    void Wait(double ms) const;
    void Report(int level, const std::string& text) const;
    int MotorTraceBits() const;

    TCAN& can_;
    DelayContext delay_;
    StatusSink& status_;
    TSystemData& systemData_;
    TMotorCalibration& cal_;
    const std::atomic<int>& simulationFlags_;
    std::function<void(const std::vector<std::string>&, const std::vector<std::string>&)>
        loadCalibration_;
    const std::atomic<bool>* measurementStop_;
    std::function<bool()> ovenActive_;
    std::function<bool()> measuringOrScanning_;
    IControllerChannel* controller_;

    std::atomic<int> node_{0};
    std::atomic<bool> newerFirmware_{false};

    // The module's lock: every transfer with its cache entry.
    mutable std::recursive_mutex mutex_;
    std::array<double, MotorParam::Count> cache_{};
    std::array<int, 4> faultEmergencies_{};
    MotorMoveFunction move_;
    IMotorFaultActions* others_ = nullptr;
};

}  // namespace vsm
