/*
 * Simulates a cryostat's magnetic field, temperature, sample chamber and pressure against the host
 * clock, advancing lazily. The readings and the set-point calls take mutex_ and first run Advance,
 * which moves the state from last_ up to the clock's now. Field moves walk a queue of waypoints at
 * the set rate, temperature moves go straight at a per-minute rate, and pressure relaxes
 * exponentially toward a value chosen by the chamber code. With a set-point lag, new field and
 * temperature set-points wait as pending and are started inside Advance at their due time, in time
 * order. Status codes come from the moving state and from settle windows counted from the arrival
 * times.
 */
#include "host/cryostat/Cryostat.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vsm {

namespace {

// The chamber status is indexed by chamber code 0..5 and applies once any change time has passed.
constexpr std::array<std::int32_t, 6> kChamberStatus = {3, 1, 2, 8, 9, 7};
// Where the pressure settles by chamber code (torr); a sealed chamber keeps its own.
constexpr std::array<double, 6> kChamberPressure = {-1, 5, 760, 0.01, 760, 0.00001};
// Each span relaxes pressure by exp(-dt/10 s); for example, rising from 0.01 toward 760, it
// reaches about 480.4 after 10 s.
constexpr double kPressureTimeConstant = 10;  // s
// Arrival times start an hour before clock zero, so settle windows shorter than that are already
// over at start.
constexpr Duration kLongAgo = std::chrono::hours(-1);

double Secs(Duration d) {
    return std::chrono::duration<double>(d).count();
}
Duration FromSecs(double s) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

}  // namespace

// last_ starts at the clock's current time, so the first Advance covers only the time passed since
// construction. The first limit is 30000 on Benchex and 160000 on other platforms.
Cryostat::Cryostat(const Clock& clock, Platform platformKind)
    : clock_(clock),
      limits_{platformKind == Platform::Benchex ? 30000.0 : 160000.0, 1, 1000, 1.8, 400, 0.01, 20},
      last_(clock.Now()),
      fieldArrived_(kLongAgo),
      tempArrived_(kLongAgo),
      chamberDone_(kLongAgo) {}

double Cryostat::Seconds() const {
    return Secs(clock_.Now());
}

void Cryostat::Advance() {
    const Duration now = clock_.Now();
    // Nothing moves while the clock has not gone forward.
    if (now <= last_) return;
    // Lagging set-points take effect at their own time, in order.
    for (;;) {
        const bool field = pendingField_ && pendingField_->first <= now;
        const bool temp = pendingTemp_ && pendingTemp_->first <= now;
        if (!field && !temp) break;
        // Due set-points are applied earliest first, with a field one winning a tie. For example,
        // with last_ 0 and now 10, a temperature due at 3 and a field due at 5, the spans 0–3, 3–5
        // and 5–10 are simulated with each start in between.
        const bool fieldFirst = field && (!temp || pendingField_->first <= pendingTemp_->first);
        const Duration at = fieldFirst ? pendingField_->first : pendingTemp_->first;
        AdvanceSpan(last_, at);
        // last_ moves to the due time before the start call, which stamps arrival from last_, so a
        // lagged set-point counts from its own due time.
        last_ = std::max(last_, at);
        if (fieldFirst) {
            StartField(pendingField_->second);
            pendingField_.reset();
        } else {
            StartTemperature(pendingTemp_->second);
            pendingTemp_.reset();
        }
    }
    AdvanceSpan(last_, now);
    last_ = now;
}

void Cryostat::AdvanceSpan(Duration from, Duration to) {
    if (to <= from) return;
    AdvanceField(from, to);
    AdvanceTemperature(from, to);
    // A negative table entry leaves the pressure as it is, as does a negative chamber code.
    if (chamberCode_ >= 0 && kChamberPressure[static_cast<std::size_t>(chamberCode_)] >= 0) {
        const double target = kChamberPressure[static_cast<std::size_t>(chamberCode_)];
        pressure_ =
            target + (pressure_ - target) * std::exp(-Secs(to - from) / kPressureTimeConstant);
    }
}

void Cryostat::AdvanceField(Duration from, Duration to) {
    Duration t = from;
    // Time left over after reaching a waypoint carries into the next one. For example, from 0 with
    // waypoints {950, 1000} at a rate of 100 per second, a 12 s span reaches 950 at 9.5 s and 1000
    // at 10 s, sets the arrival to 10 s and leaves 2 s unused.
    while (!waypoints_.empty() && t < to) {
        const double target = waypoints_.front();
        const double distance = std::abs(target - field_);
        const double needed = distance / fieldTarget_.rate;
        const double available = Secs(to - t);
        if (needed <= available) {
            field_ = target;
            t += FromSecs(needed);
            waypoints_.pop_front();
            // Once the first waypoint is reached, the moving status changes from 6 to 5.
            fieldFirstLeg_ = false;
            if (waypoints_.empty()) fieldArrived_ = t;
        } else {
            field_ += (target > field_ ? 1 : -1) * fieldTarget_.rate * available;
            t = to;
        }
    }
}

void Cryostat::AdvanceTemperature(Duration from, Duration to) {
    if (!tempMoving_) return;
    // The rate is converted from per minute to per second. For example, 300 to 290 K at 10 K/min
    // needs 60 s, so a 30 s span leaves 295 K, while a 90 s span ends at 290 K with arrival 60 s
    // after the span start.
    const double rate = tempTarget_.rate / 60;  // K/s
    const double distance = std::abs(tempTarget_.temperature - temperature_);
    const double needed = distance / rate;
    const double available = Secs(to - from);
    if (needed <= available) {
        temperature_ = tempTarget_.temperature;
        tempMoving_ = false;
        tempArrived_ = from + FromSecs(needed);
    } else {
        temperature_ += (tempTarget_.temperature > temperature_ ? 1 : -1) * rate * available;
    }
}

// Precedence is a set magnet fault, then moving (6 on the first leg, 5 after), then driven mode
// (4), then 3 until SwitchCooling after arrival, else 1.
std::int32_t Cryostat::FieldStatusAt(Duration now) const {
    if (magnetFault_ != 0) return magnetFault_;
    if (!waypoints_.empty()) return fieldFirstLeg_ ? 6 : 5;
    if (fieldTarget_.mode == Driven) return 4;
    return now < fieldArrived_ + SwitchCooling ? 3 : 1;
}

// Precedence is standby (10), then moving (2), then 5 within the settle window chosen by the
// approach, else 1.
std::int32_t Cryostat::TemperatureStatusAt(Duration now) const {
    if (standby_) return 10;
    if (tempMoving_) return 2;
    const Duration settle =
        tempTarget_.approach == FastSettle ? FastSettleTime : NoOvershootSettleTime;
    return now < tempArrived_ + settle ? 5 : 1;
}

int Cryostat::SetField(double field, double rate, int approach, int mode) {
    std::lock_guard g(mutex_);
    Advance();
    // A rejected request returns 1 and leaves every set-point, pending ones included, unchanged.
    if (!std::isfinite(field) || std::abs(field) > limits_.maxField || !std::isfinite(rate) ||
        rate < limits_.minFieldRate || rate > limits_.maxFieldRate || approach < Linear ||
        approach > Oscillate || (mode != Persistent && mode != Driven))
        return 1;
    if (setpointLag_ > Duration::zero())
        pendingField_.emplace(last_ + setpointLag_, FieldSetpoint{field, rate, approach, mode});
    else
        StartField({field, rate, approach, mode});
    return 0;
}

void Cryostat::StartField(const FieldSetpoint& target) {
    const double field = target.field;
    const int approach = target.approach;
    fieldTarget_ = target;
    waypoints_.clear();
    const double step = field - field_;
    // For a move from 0 to 1000, NoOvershoot queues {950, 1000} and Oscillate queues {1100, 980,
    // 1000}, with the overshoot clamped to ±limits_.maxField; any other approach queues {1000}
    // alone.
    switch (approach) {
        case NoOvershoot:
            // Stops a twentieth short, then creeps up on the field (settling).
            waypoints_.push_back(field - step / 20);
            break;
        case Oscillate:
            waypoints_.push_back(
                std::clamp(field + step / 10, -limits_.maxField, limits_.maxField));
            waypoints_.push_back(field - step / 50);
            break;
        default:
            break;
    }
    waypoints_.push_back(field);
    fieldFirstLeg_ = true;
    // The arrival time resets to now; the status reads 6 until the first waypoint is reached.
    fieldArrived_ = last_;
}

int Cryostat::SetTemperature(double temperature, double ratePerMinute, int approach) {
    std::lock_guard g(mutex_);
    Advance();
    if (!std::isfinite(temperature) || temperature < limits_.minTemperature ||
        temperature > limits_.maxTemperature || !std::isfinite(ratePerMinute) ||
        ratePerMinute < limits_.minTemperatureRate || ratePerMinute > limits_.maxTemperatureRate ||
        approach < FastSettle || approach > NoOvershoot)
        return 1;
    if (setpointLag_ > Duration::zero())
        pendingTemp_.emplace(last_ + setpointLag_,
                             TemperatureSetpoint{temperature, ratePerMinute, approach});
    else
        StartTemperature({temperature, ratePerMinute, approach});
    return 0;
}

void Cryostat::StartTemperature(const TemperatureSetpoint& target) {
    tempTarget_ = target;
    standby_ = false;
    // Setting the current temperature again starts no move, so the status goes straight into the
    // settle window counted from now.
    tempMoving_ = target.temperature != temperature_;
    tempArrived_ = last_;
}

void Cryostat::SetSetpointLag(Duration lag) {
    std::lock_guard g(mutex_);
    Advance();
    // A negative lag counts as zero; set-points already pending keep their due times.
    setpointLag_ = std::max(lag, Duration::zero());
}

void Cryostat::SetMagnetFault(std::int32_t status) {
    std::lock_guard g(mutex_);
    Advance();
    magnetFault_ = status;
}

int Cryostat::SetChamber(int code) {
    std::lock_guard g(mutex_);
    Advance();
    // A code outside 0..5 returns 1 and leaves the chamber as it was.
    if (code < 0 || code >= static_cast<int>(kChamberStatus.size())) return 1;
    chamberCode_ = code;
    // Codes 1, 2 and 5 report status 5 for ChamberChangeTime; other codes take effect at once.
    const bool takesTime = code == 1 || code == 2 || code == 5;
    chamberDone_ = takesTime ? last_ + ChamberChangeTime : last_;
    return 0;
}

void Cryostat::Standby() {
    std::lock_guard g(mutex_);
    Advance();
    standby_ = true;
    // The temperature stops where it is; a later SetTemperature clears standby.
    tempMoving_ = false;
}

void Cryostat::SetTemperatureRange(double lowest, double highest) {
    std::lock_guard g(mutex_);
    // These are only bounds, without an Advance; an invalid pair is ignored without notice, and a
    // move already started keeps its target.
    if (std::isfinite(lowest) && std::isfinite(highest) && lowest > 0 && lowest < highest) {
        limits_.minTemperature = lowest;
        limits_.maxTemperature = highest;
    }
}

void Cryostat::SetTemperatureRateRange(double lowest, double highest) {
    std::lock_guard g(mutex_);
    if (std::isfinite(lowest) && std::isfinite(highest) && lowest > 0 && lowest < highest) {
        limits_.minTemperatureRate = lowest;
        limits_.maxTemperatureRate = highest;
    }
}

Cryostat::Reading Cryostat::Field() {
    std::lock_guard g(mutex_);
    Advance();
    return {field_, FieldStatusAt(last_)};
}

Cryostat::Reading Cryostat::Temperature() {
    std::lock_guard g(mutex_);
    Advance();
    return {temperature_, TemperatureStatusAt(last_)};
}

std::int32_t Cryostat::ChamberStatus() {
    std::lock_guard g(mutex_);
    Advance();
    // The status reads 5 while a chamber change is still running.
    return last_ < chamberDone_ ? 5 : kChamberStatus[static_cast<std::size_t>(chamberCode_)];
}

std::int32_t Cryostat::ChamberCode() {
    std::lock_guard g(mutex_);
    return chamberCode_;
}

double Cryostat::Pressure() {
    std::lock_guard g(mutex_);
    Advance();
    return pressure_;
}

// There is no Advance here, so this returns the set-point last started; a lagged one not yet
// applied by an advancing call does not show.
Cryostat::FieldSetpoint Cryostat::FieldTarget() {
    std::lock_guard g(mutex_);
    return fieldTarget_;
}

// As with FieldTarget, a pending lagged temperature set-point does not show until an advancing
// call starts it.
Cryostat::TemperatureSetpoint Cryostat::TemperatureTarget() {
    std::lock_guard g(mutex_);
    return tempTarget_;
}

Cryostat::Limits Cryostat::GetLimits() const {
    std::lock_guard g(mutex_);
    return limits_;
}

void Cryostat::SetHoldoff(bool hold) {
    std::function<void()> observer;
    {
        std::lock_guard g(mutex_);
        holdoff_ = hold;
        // The observer is copied under the lock and called after releasing it, so it may call this
        // object's locking methods such as Holdoff.
        observer = holdoffObserver_;
    }
    if (observer) observer();
}

void Cryostat::SetHoldoffObserver(std::function<void()> observer) {
    std::lock_guard g(mutex_);
    holdoffObserver_ = std::move(observer);
}

bool Cryostat::Holdoff() const {
    std::lock_guard g(mutex_);
    return holdoff_;
}

void Cryostat::SetSequenceState(int state) {
    std::lock_guard g(mutex_);
    sequenceState_ = state;
}

int Cryostat::SequenceState() const {
    std::lock_guard g(mutex_);
    return sequenceState_;
}

}  // namespace vsm
