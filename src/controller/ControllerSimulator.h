#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "controller/ControllerSeams.h"
#include "platform/Clock.h"

namespace vsm {

// The platform-1 controller when it is simulated: a small model of statuses,
// data items, chamber and sequence state that answers the commands the option
// sends in the controller's reply formats. Set commands change statuses, not
// values. Callable from any thread; the state is locked.
class TControllerSimulator {
  public:
    struct Environment {
        // Local date and time in days since 30 December 1899.
        std::function<double()> localDateTime;
        // Uniform in [0, 1).
        std::function<double()> random;
        // The instrument limits now.
        std::function<TInstrumentLimits()> limits;
        // The oven's OvenMaxTemp when an oven type is set; nullopt otherwise.
        std::function<std::optional<double>()> ovenMaxTemp;
    };

    // The simulator's state, with the values it starts with.
    struct State {
        int SimTempStatus = 1;
        int SimFieldStatus = 1;
        int SimChamberCode = 1;
        int SimCltValue = 1;
        int SimSequenceState = 0;
        std::array<double, 32> SimDataTable{};
    };

    explicit TControllerSimulator(Environment env);

    // The reply is emptied first. Returns true on failure.
    bool SimulateCommand(const std::string& command, std::string& reply);

    // For the other writers of the state: the detection-module simulation
    // (entries 1 and 2) and the sweeps and dialogs (the sequence marker).
    void SetDataEntry(int entry, double value);
    void SetSequenceState(int state);
    State Snapshot() const;

    // Chamber status by chamber code; nullopt for a code outside 0..5.
    static std::optional<int> ChamberStatus(int code);

  private:
    // A set-point on its way: the status becomes `doneStatus` once the move
    // at its rate would have arrived, so that a sweep on the simulator reaches
    // its targets.
    struct Ramp {
        bool active = false;
        double settleAt = 0;  // s, on the simulator's time
        int doneStatus = 1;
        std::optional<double> lastTarget;
    };

    bool Simulate(const std::string& command, std::string& reply);
    void StartRamp(Ramp& ramp, const std::vector<double>& numbers, std::size_t entry,
                   double secondsPerUnit, int doneStatus);
    void FollowRamp(Ramp& ramp, int& status);
    double SecondsSince1998() const;
    double StatusWord() const;

    Environment env_;
    mutable std::mutex mutex_;
    State state_;
    Ramp fieldRamp_, tempRamp_;
};

// The simulator's environment on the shared clock: local wall time, a
// pseudo-random source, the given limits and no oven.
TControllerSimulator::Environment DefaultSimulatorEnvironment(const Clock& clock);

// Local date and time of `t` in days since 30 December 1899.
double LocalDateTimeDays(WallTime t);

}  // namespace vsm
