#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "measure/FrequencyScan.h"
#include "measure/MeasureModules.h"
#include "measure/MeasureRequest.h"
#include "measure/MeasureSeams.h"
#include "measure/MeasurementRecords.h"
#include "measure/MotorHeatWatchdog.h"
#include "measure/StatusPoster.h"
#include "measure/SweepSetpoint.h"

namespace vsm {

class Clock;
class IControllerChannel;
class StatusSink;
class TAcquisition;
class TSweep;
struct RunState;
struct TCalibrationRecords;
struct TSystemData;

// The flags callers and the measurement thread share. Callers set start,
// cancel and pause; the thread clears start and cancel when a run starts.
struct MeasureControl {
    std::atomic<bool> StartRequest{false};
    std::atomic<bool> CancelRequest{false};
    std::atomic<bool> PauseRequest{false};
    std::atomic<bool> VsmFailure{false};
    std::atomic<bool> MotorFailure{false};
    // A sequence command waits for the run: "HOLDOFF -1" is due at its end.
    std::atomic<bool> SequenceWaiting{false};
};

// What the thread drives, attached once the hardware is up. A run without
// modules, controller or data output is refused.
struct MeasureParts {
    IControllerChannel* controller = nullptr;
    IMeasureModules* modules = nullptr;
    TSystemData* systemData = nullptr;
    const TCalibrationRecords* calibration = nullptr;
    IMeasurementOutput* output = nullptr;
    IMeasureDisplay* display = nullptr;  // null: no dialog
    IMeasureSweeps* sweeps = nullptr;    // null: no FORC
    CenteringHooks centering;
    // "VSM\LogFiles\tracelockin.dat" under the root; empty: no lock-in trace file.
    std::filesystem::path traceLockinFile;
    // The oven's temperature while the oven is active.
    std::function<std::optional<double>()> ovenTemperature;
    // The trace list and the debug log; null: dropped.
    std::function<void(const std::string&)> traceLine;
    std::function<void(const std::string&)> debugLine;
    // The bus manager's report of the motor's error state.
    std::function<void()> reportMotorError;
};

// The measurement thread's state and algorithms: one run after another, on
// whichever thread calls ServeStartRequests (the worker, or a test).
class MeasureRunner {
  public:
    MeasureRunner(Clock& clock, StatusSink& status, RunState& run, MeasureControl& control,
                  std::function<bool()> terminating);
    ~MeasureRunner();

    // Host thread, between runs; takes effect at the next run.
    void Attach(const MeasureParts& parts);
    // Host thread: stores the request and sets the start request (after the
    // sequence-waiting flag, so that a run ending at once still releases it).
    void Request(const MeasureRequest& request, bool sequenceWaiting);

    // Runs every pending start request, then the end-of-run steps.
    void ServeStartRequests();
    // Stops the motor once it has been idle past the time-out.
    void IdleMotor();
    // The thread's end: releases a waiting sequence and clears the flags.
    void Finish();

    // ---- shared with the acquisition and the loop ----
    double NowMs() const;
    void PostStatus(int level, const std::string& text);
    void SweepTrace(const std::string& text);
    // Waits, ending early only when the thread terminates.
    void Sleep(double ms);
    // Waits in `stepMs` slices; true when cancelled or terminating.
    bool SleepUnlessCancelled(double ms, double stepMs = 25);
    bool CheckCancelMeasure();
    void WaitForCancelOrUnpause();
    bool Terminating() const { return terminating_(); }
    bool Simulated(int simBit) const;
    const MeasureParts& Parts() const { return parts_; }
    const TSystemData& SystemData() const { return *parts_.systemData; }
    const TCalibrationRecords& Calibration() const { return *parts_.calibration; }
    IMeasureModules& Modules() const { return *parts_.modules; }
    IControllerChannel& Controller() const { return *parts_.controller; }
    Clock& GetClock() const { return clock_; }
    RunState& Run() const { return run_; }
    // No averaging window may span a set-point change.
    void InvalidateReadings();

    // The thread's fields (named as the measurement has them).
    TVsmMeasurement fMeasure;
    std::optional<FrequencyScan> fScan;
    bool fScanFinished = false;
    double fIntervalTime = 0;
    double fUpdateTimer = 0;
    bool fContinuous = false;
    std::int32_t fHysteresis = 0;
    std::int32_t fHysteresisType = 0;
    double fGain = 0;
    double fMeasureFinished = 0;
    // The latest data line written, for the displays.
    std::string LastDataLine() const;
    // Measurement runs served, for callers that wait for one.
    int RunsServed() const { return runsServed_.load(); }

    // Steps of a run; results 0 success.
    void LoadSetup();
    int SetupHardware(bool single);
    int WaitMotorSettled();
    void RunMeasureLoop();
    void ModuleReset();

  private:
    enum class CycleEnd { Next, Leave };
    void ServeOneRequest();
    void EndRun();
    void EndRunAfterException(const std::string& what);
    void ReleaseSequence();
    void DisablePdos();
    bool PartsComplete() const;
    int SetupOrFail(bool alsoModuleFailure);
    CycleEnd RunCycle(TAcquisition& acquisition, bool& disturbed, double& cycleStart,
                      bool& computed);
    void RunCentering(bool& error);
    bool AcquireWithRanging(TAcquisition& acquisition);
    CycleEnd WriteComputedLine();
    CycleEnd StepFrequencyScan();
    CycleEnd WatchMotorHeat();
    bool StartSweep();

    Clock& clock_;
    RunState& run_;
    MeasureControl& control_;
    std::function<bool()> terminating_;
    StatusPoster poster_;
    MeasureParts parts_;
    std::mutex pendingMutex_;
    MeasureParts pendingParts_;
    bool partsPending_ = false;
    MeasureRequest request_;
    MeasureRequest pendingRequest_;
    MotorHeatWatchdog heat_;
    mutable std::mutex lineMutex_;
    std::string lastDataLine_;
    std::atomic<int> runsServed_{0};
    bool pdosEnabledByRun_ = false;
    // The run's sweep (field or temperature), and what the magnet's set-point
    // remembers between runs.
    std::unique_ptr<TSweep> sweep_;
    FieldSetpointMemory fieldMemory_;
    TAcquisition* acquisition_ = nullptr;  // while the loop runs
};

}  // namespace vsm
