#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "core/Platform.h"
#include "platform/Clock.h"

namespace vsm {

// The host's cryostat: magnet, temperature control, sample chamber and
// pressure, as one physical model on the shared clock. It has no thread: every
// call first advances the model to the clock's Now(). Callable from any
// thread.
//
// Status codes (one field each of the controller's status word):
//   field:       1 persistent and stable, 3 switch cooling (persistent end),
//                4 driven and stable, 5 settling (approach), 6 ramping
//   temperature: 1 stable, 2 tracking (ramping), 5 near (settling), 10 standby
//   chamber:     by code 0..5 -> 3, 1, 2, 8, 9, 7 when done; 5 while changing
class Cryostat {
  public:
    struct Limits {
        double maxField;      // Oe; the field goes from -maxField to maxField
        double minFieldRate;  // Oe/s
        double maxFieldRate;
        double minTemperature;  // K
        double maxTemperature;
        double minTemperatureRate;  // K/min
        double maxTemperatureRate;
    };
    struct Reading {
        double value;
        std::int32_t status;
    };
    struct FieldSetpoint {
        double field, rate;
        std::int32_t approach, mode;
    };
    struct TemperatureSetpoint {
        double temperature, rate;
        std::int32_t approach;
    };

    // Approach codes of the magnet and of the temperature.
    static constexpr int Linear = 0, NoOvershoot = 1, Oscillate = 2;
    static constexpr int FastSettle = 0;
    // Magnet end modes.
    static constexpr int Persistent = 0, Driven = 1;

    // Time the persistent switch takes to cool, a settling temperature takes,
    // and a chamber change takes.
    static constexpr Duration SwitchCooling = std::chrono::seconds(10);
    static constexpr Duration FastSettleTime = std::chrono::seconds(30);
    static constexpr Duration NoOvershootSettleTime = std::chrono::seconds(60);
    static constexpr Duration ChamberChangeTime = std::chrono::seconds(30);

    // Platform 2's magnet reaches 30000 Oe, the others 160000 Oe.
    Cryostat(const Clock& clock, Platform platformKind);

    // 0 accepted, 1 refused (outside the limits, unknown approach or mode).
    int SetField(double field, double rate, int approach, int mode);
    int SetTemperature(double temperature, double ratePerMinute, int approach);
    int SetChamber(int code);
    // Stops temperature control (the controller's "SHUTDOWN").
    void Standby();
    // Replaces the temperature range (the controller's "$LIMITS TEMP 1").
    void SetTemperatureRange(double lowest, double highest);
    void SetTemperatureRateRange(double lowest, double highest);
    // A slow controller: an accepted field or temperature set-point is taken
    // up only `lag` later; until then the model goes on as before (a stable
    // magnet or temperature stays "stable"). Zero: at once.
    void SetSetpointLag(Duration lag);
    // A magnet fault: while `status` is not 0 the field reports it (a quench
    // or supply error, 9 to 15).
    void SetMagnetFault(std::int32_t status);

    Reading Field();
    Reading Temperature();
    std::int32_t ChamberStatus();
    std::int32_t ChamberCode();
    double Pressure();  // torr
    FieldSetpoint FieldTarget();
    TemperatureSetpoint TemperatureTarget();
    Limits GetLimits() const;
    // Seconds since the clock's origin: the controller's own time.
    double Seconds() const;

    // The controller's sequence engine and hold-off, as set by its commands.
    void SetHoldoff(bool hold);
    bool Holdoff() const;
    // Runs after each hold-off command, on the commanding thread, outside the
    // model's lock (a waiting host wakes its loop).
    void SetHoldoffObserver(std::function<void()> observer);
    void SetSequenceState(int state);
    int SequenceState() const;

  private:
    void Advance();
    void AdvanceSpan(Duration from, Duration to);
    void StartField(const FieldSetpoint& target);
    void StartTemperature(const TemperatureSetpoint& target);
    void AdvanceField(Duration from, Duration to);
    void AdvanceTemperature(Duration from, Duration to);
    std::int32_t FieldStatusAt(Duration now) const;
    std::int32_t TemperatureStatusAt(Duration now) const;

    const Clock& clock_;
    mutable std::mutex mutex_;
    Limits limits_;
    Duration last_;

    double field_ = 0;
    FieldSetpoint fieldTarget_{0, 100, Linear, Persistent};
    std::deque<double> waypoints_;  // the field passes each in turn at the rate
    bool fieldFirstLeg_ = false;
    Duration fieldArrived_{};

    double temperature_ = 300;
    TemperatureSetpoint tempTarget_{300, 10, FastSettle};
    bool tempMoving_ = false;
    bool standby_ = false;
    Duration tempArrived_{};

    Duration setpointLag_{};
    std::optional<std::pair<Duration, FieldSetpoint>> pendingField_;
    std::optional<std::pair<Duration, TemperatureSetpoint>> pendingTemp_;
    std::int32_t magnetFault_ = 0;

    int chamberCode_ = 1;
    Duration chamberDone_{};
    double pressure_ = 5;

    bool holdoff_ = false;
    std::function<void()> holdoffObserver_;
    int sequenceState_ = 0;
};

}  // namespace vsm
