#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "can/CanTrace.h"
#include "platform/Delay.h"

namespace vsm {

class IControllerChannel;
class IMessageBoxes;
class ISdoAccess;
class StatusSink;
struct CanNodeNumbers;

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

// The run-state flags the motor-fault reaction reads and writes.
struct MotorFaultRunFlags {
    // A running measurement (1, or 3 while re-centering) is stopped; a stopped
    // one (2) is not running.
    const std::atomic<int>& measuringState;
    std::atomic<int>& systemReadyState;   // set to 1: the modules must be brought up again
    std::atomic<double>& sampleLocation;  // set to NO_VALUE: the sample position is lost
};

// Everything EmergencyHandler uses; the references must outlive it.
struct EmergencyHandlerInputs {
    ISdoAccess& sdo;
    // The reaction's waits pump the host loop when made on the host thread.
    DelayContext delay;
    StatusSink& status;
    const CanNodeNumbers& nodes;
    const CanTrace& trace;
    MotorFaultRunFlags run;
    IControllerChannel* controller = nullptr;  // stops a running sequence
    IMessageBoxes* boxes = nullptr;
};

// The modules' emergencies: the callback's early motor-fault mark, the poll
// with repeat suppression and a pass bound, and the motor-fault reaction.
class EmergencyHandler {
  public:
    static constexpr int kMaxEmergencyPasses = 64;

    explicit EmergencyHandler(EmergencyHandlerInputs inputs);
    EmergencyHandler(const EmergencyHandler&) = delete;
    EmergencyHandler& operator=(const EmergencyHandler&) = delete;

    // Registration, before the bus runs.
    void SetEmergencyModules(std::vector<IEmergencyModule*> modulesVsmMotorOven);
    void SetMotorFaultActions(IMotorFaultActions* actions);
    void SetMotorFaultEmergencies(std::array<int, 4> positions);

    // Library thread: one emergency object off the bus. A motor fault is
    // marked (MotorFault 2) for the poll to react to.
    void OnEmergencyObject(int node, std::uint16_t code, std::uint8_t number);

    // Host thread. Mode 0 or 1 normal; 2 final poll (also reports a pending
    // repeat line). Returns the number of passes; stops after
    // kMaxEmergencyPasses and says so.
    int PollEmergencies(int mode);
    // Host or measurement thread.
    void HandleMotorFault(bool quiet, int node, const std::string& text,
                          const std::array<std::uint8_t, 8>& record);

    // 0 none, 2 reported by the emergency callback, 3 handled. Any thread.
    int MotorFault() const { return motorFault_.load(); }
    // Host thread: the modules were brought up again.
    void ResetMotorFault() { motorFault_ = 0; }

  private:
    ISdoAccess& sdo_;
    DelayContext delay_;
    StatusSink& status_;
    const CanNodeNumbers& nodes_;
    const CanTrace& trace_;
    MotorFaultRunFlags run_;
    IControllerChannel* controller_;
    IMessageBoxes* boxes_;
    std::atomic<int> motorFault_{0};

    // Written on the host thread, read on the library thread.
    mutable std::mutex registryMutex_;
    std::vector<IEmergencyModule*> modules_;
    IMotorFaultActions* actions_ = nullptr;
    std::array<int, 4> motorFaultEmergencies_{};

    // PollEmergencies only (host thread).
    int lastKey_ = -1;
    std::string lastText_;
    int repeatCount_ = 0;
};

}  // namespace vsm
