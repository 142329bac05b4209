#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "controller/IControllerChannel.h"
#include "platform/Delay.h"
#include "positioning/LocateRecord.h"
#include "positioning/MoveMotor.h"

namespace vsm {

class CenteringState;
class ICoilThermometerItem;
class IPositioningMotor;
class StatusSink;
struct RunState;
struct TCoilCalibration;
struct TMotorCalibration;

// Trace bit of TraceMode for touchdown and move steps.
constexpr int kTraceTouchdown = 8;

// One point of the friction scan: series 0 going down, 1 going up.
struct FrictionPoint {
    int series = 0;
    double position = 0;  // mm
    double current = 0;   // A
};

// Everything the positioning operations use; the references outlive them.
struct PositioningInputs {
    IPositioningMotor& motor;
    // Homing rewrites MinPosition and MaxTravel; the centering window the
    // sample offset. No two positioning operations overlap.
    TMotorCalibration& motorCal;
    TCoilCalibration& coilCal;
    RunState& run;  // sample center, simulation flags
    CenteringState& centering;
    StatusSink& status;
    DelayContext delay;
    IControllerChannel* controller = nullptr;
    // The coil thermometer's data item, when it provides one.
    const ICoilThermometerItem* coilThermometer = nullptr;
    // TraceMode bits as they are now, and the trace list.
    std::function<int()> traceMode = {};
    std::function<void(const std::string&)> trace = {};
    // Stops the lock-in of the detection module; 0 success.
    std::function<int()> stopLockIn = {};
    // The data line of a centering record; none until the data file exists.
    LocateLineFormatter formatLine = {};
    // Shows a new sample center in the control center (a synchronous call
    // into the host thread).
    std::function<void(double)> updateCenter = {};
    // The friction plot's points as they come.
    std::function<void(const FrictionPoint&)> frictionPlot = {};
};

// Operation results besides 0 (success).
namespace PositioningResult {
constexpr int NoSampleOffset = 1;  // Touchdown without a known sample offset
constexpr int TravelTooShort = 1;  // QuickTravel found at most 1 mm of travel
constexpr int Failed = 2;          // a move did not end as it should, or cancelled
constexpr int Busy = 3;            // another positioning operation is running
}  // namespace PositioningResult

// The motor-positioning primitives all centering rests on. Synchronous: each
// runs on its caller's thread (locate thread, measurement thread while
// re-centering, host thread for the windows). Operations never overlap: one
// started while another runs on another thread is refused with Busy.
class TPositioning {
  public:
    explicit TPositioning(PositioningInputs inputs);

    // The guarded move: direction +1 up, -1 down, 0 from the displacement;
    // `margin` is how far the drive current may come to the limit (up) or to
    // zero (down) before the move counts as stalled.
    MoveResult MoveMotor(double margin, int direction, double target);
    MoveResult Move(int direction, double target) { return MoveMotor(0.05, direction, target); }
    // The result of the last amplitude read; ends early on a locate cancel.
    int WaitAmplitudeSettled(double frequency);

    int HomeMotor(bool setReference);
    int QuickTravel(double& center);
    int Touchdown(double& center);
    int MoveToPosition(double x);
    int LowerMotor();
    int FrictionScan(std::vector<FrictionPoint>* points = nullptr);
    // 0 nothing, 1 touchdown, 2 scan (not available yet), 3 given center,
    // 4 move to it, 5 quick travel. 0 success.
    int Locate(int mode, double center);
    // Builds the record of a centering event from a fresh reading; it becomes
    // the pending locate record. 0 when the reading succeeded.
    int MakeLocateRecord(int transportAction, double position);

    // Reads the controller's data items for a centering record or threshold:
    // mask 7 plus the coil thermometer's item. 0 success.
    int ReadCenteringData(TFields& fields);
    // The temperature of a reading: the coil thermometer's item when it has
    // one and it is positive, else the system temperature.
    double ReadingTemperature(const TFields& fields) const;

    const PositioningInputs& Inputs() const { return in_; }

  private:
    class Guard;
    friend class Guard;

    bool Aborted() const;
    bool Tracing() const;
    void Trace(const std::string& line) const;
    void Wait(double ms) const;
    // Reports a move that did not end as `expect`; true when it did.
    bool Check(const MoveResult& r, MoveExpect expect, const char* operation) const;
    void StartOscillating();
    void RestartMotor(int& state);
    void StopWhereItIs();
    double ReadPosition();
    void SetAmplitude(double amplitude);
    void RampCurrentDown(double from);
    int HomeMotorGuarded(bool setReference);
    int TouchdownGuarded(double& center);
    int QuickTravelGuarded(double& center);
    int MoveToPositionGuarded(double x);

    PositioningInputs in_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;  // the owner's nesting
};

}  // namespace vsm
