/*
 * Simulates a rod on a linear motor: a position drive that follows a velocity- and
 * acceleration-limited profile, a vibration whose amplitude is limited by the current left after
 * carrying the rod's weight, stops from the geometry and an optional block, and motor and board
 * heating. Advance cuts time into steps of at most 1 ms. Each Step updates the amplitude first,
 * then the centre range that depends on it, then position, drive current and temperatures. State 0
 * lets the rod sink at fallSpeedMmPerS, and state 2 adds vibration. stalled_ latches past a stop
 * and clears on a new target or on switching off.
 */
#include "sim/RodMechanics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vsm::sim {
namespace {

constexpr double kMaxStepS = 0.001;
constexpr double kAtRest = 1e-9;

// The fraction of the way to its goal a first-order lag covers in `dt`.
double Approach(double dt, double tau) {
    // A tau of zero or less means the goal is reached at once. With dt = 1 ms and tau = 10 ms,
    // about 9.5% of the gap closes per step.
    return tau > 0 ? 1 - std::exp(-dt / tau) : 1;
}

}  // namespace

RodMechanics::RodMechanics(RodMechanicsConfig config)
    : config_(config), motorTemperature_(config.ambientC), boardTemperature_(config.ambientC) {
    // The rod starts resting at its lowest allowed centre, with command and target there too, so
    // nothing moves at first.
    z_ = LowestCentre();
    command_ = target_ = z_;
}

void RodMechanics::Advance(double seconds) {
    // For example, 2.5 ms runs as steps of 1, 1 and 0.5 ms.
    while (seconds > 0) {
        const double dt = std::min(seconds, kMaxStepS);
        Step(dt);
        seconds -= dt;
    }
}

void RodMechanics::SetState(int state) {
    // Only on the switch from off to on does the profile restart from the rod's current position,
    // so the drive does not jump to a stale command.
    if (state_ == 0 && state != 0) {
        // A drive switched on holds the rod where it is.
        command_ = target_ = z_;
        commandVelocity_ = 0;
    }
    if (state == 0) stalled_ = false;
    state_ = state;
}

void RodMechanics::SetTarget(double armatureMm) {
    // Targets given while off are ignored.
    if (state_ == 0) return;
    target_ = armatureMm;
    stalled_ = false;
}

void RodMechanics::SetBlock(double lowMm, double highMm) {
    blockLow_ = lowMm;
    blockHigh_ = highMm;
}

void RodMechanics::ClearBlock() {
    // The ±1e9 bounds act as no block at all.
    blockLow_ = -1e9;
    blockHigh_ = 1e9;
}

double RodMechanics::WeightCurrentA() const {
    // The current that balances gravity: for example, 0.1 kg × 9.81 / 2 N/A ≈ 0.49 A. A
    // coefficient of zero or less gives 0.
    return config_.forceCoeffNPerA > 0
               ? config_.movingMassKg * config_.gravity / config_.forceCoeffNPerA
               : 0;
}

// The vibration's lower turning point cannot pass what stops the rod.
double RodMechanics::LowestCentre() const {
    const double lo = std::max(config_.geometry.LowestArmatureMm(), blockLow_) + amplitude_;
    const double hi = std::min(config_.geometry.travelMm, blockHigh_) - amplitude_;
    // When the vibration leaves no room (2 × amplitude exceeds the space), both functions return
    // the midpoint.
    return lo <= hi ? lo : (lo + hi) / 2;
}

double RodMechanics::HighestCentre() const {
    const double lo = std::max(config_.geometry.LowestArmatureMm(), blockLow_) + amplitude_;
    const double hi = std::min(config_.geometry.travelMm, blockHigh_) - amplitude_;
    return lo <= hi ? hi : (lo + hi) / 2;
}

int RodMechanics::MoveState() const {
    if (state_ == 0) return 0;
    if (stalled_) return 2;
    // The result is 0 when off or at rest, 1 while the profile still moves, and 2 when stalled.
    return std::abs(target_ - command_) > kAtRest || std::abs(commandVelocity_) > kAtRest ? 1 : 0;
}

RodState RodMechanics::Rod() const {
    RodState r;
    r.holderHeightMm = config_.geometry.HolderHeightMm(z_);
    // Amplitudes under 1e-6 mm leave RodState's vibration fields at their defaults.
    if (amplitude_ > 1e-6) {
        r.amplitudeMm = amplitude_;
        r.frequencyHz = frequency_;
    }
    return r;
}

void RodMechanics::StepProfile(double dt) {
    const double d = target_ - command_;
    if (std::abs(d) <= kAtRest && std::abs(commandVelocity_) <= kAtRest) {
        command_ = target_;
        commandVelocity_ = 0;
        return;
    }
    // A velocity limit of zero or less gives vmax 0, so the command does not move.
    const double vmax = std::max(velocityLimit_, 0.0);
    // An acceleration limit of zero or less is treated as effectively unlimited.
    const double amax = accelerationLimit_ > 0 ? accelerationLimit_ : 1e12;
    // Capping the speed at sqrt(2·amax·|d|) leaves room to brake before the target. With d = 1 and
    // amax = 100 that is about 14.1, unless vmax is lower.
    const double wanted = std::copysign(std::min(vmax, std::sqrt(2 * amax * std::abs(d))), d);
    commandVelocity_ += std::clamp(wanted - commandVelocity_, -amax * dt, amax * dt);
    const double next = command_ + commandVelocity_ * dt;
    // If this step would reach or pass the target, the command snaps onto it and stops.
    if ((target_ - next) * d <= 0) {
        command_ = target_;
        commandVelocity_ = 0;
    } else {
        command_ = next;
    }
}

void RodMechanics::Step(double dt) {
    const double omega = 2 * std::numbers::pi * frequency_;
    const double weight = WeightCurrentA();
    const double stiffnessNPerM = config_.movingMassKg * omega * omega;

    // The vibration: what the current left over from the weight can drive.
    double wanted = 0;
    if (state_ == 2 && omega > 0) {
        const double spare = std::max(currentLimit_ - weight, 0.0);
        // The spare current gives force spare·k, and dividing by m·ω² gives the reachable
        // amplitude in metres, converted to mm.
        const double reachMm = spare * config_.forceCoeffNPerA / stiffnessNPerM * 1000;
        wanted = std::min(setAmplitude_, reachMm);
    }
    amplitude_ += (wanted - amplitude_) * Approach(dt, config_.amplitudeTimeConstantS);

    const double lo = LowestCentre(), hi = HighestCentre();
    double total = 0;
    if (state_ == 0) {
        // While off, the rod sinks at fallSpeedMmPerS until it meets the lower stop.
        z_ = std::clamp(z_ - config_.fallSpeedMmPerS * dt, lo, std::max(lo, hi));
        command_ = target_ = z_;
        commandVelocity_ = 0;
        driveCurrent_ = 0;
    } else {
        StepProfile(dt);
        if (currentLimit_ < weight) {
            // Too weak to carry the rod: it sinks, the drive pushing up at its limit.
            const double share = weight > 0 ? 1 - currentLimit_ / weight : 1;
            z_ = std::clamp(z_ - config_.fallSpeedMmPerS * share * dt, lo, std::max(lo, hi));
            total = currentLimit_;
        } else {
            const double reached = std::clamp(command_, lo, hi);
            z_ = reached;
            // When the command lies beyond a stop, the extra current grows with stiffnessAPerMm
            // times that overrun, within ±currentLimit_.
            const double push = config_.stiffnessAPerMm * (command_ - reached);
            total = std::clamp(weight + push, -currentLimit_, currentLimit_);
            if (std::abs(command_ - reached) > config_.stallErrorMm) stalled_ = true;
        }
        // driveCurrent_ excludes the weight share and reports only the current spent beyond
        // holding the rod.
        driveCurrent_ = total - weight;
    }
    followError_ =
        std::abs(command_ - z_) + (state_ == 2 ? std::abs(setAmplitude_ - amplitude_) : 0);

    // Heating by the square of the current, the vibration's share included.
    const double vibration = config_.forceCoeffNPerA > 0
                                 ? stiffnessNPerM * amplitude_ / 1000 / config_.forceCoeffNPerA
                                 : 0;
    // The vibration current is a sine whose mean square is peak²/2, added to the square of the
    // steady current.
    const double squared = total * total + vibration * vibration / 2;
    rmsCurrent_ = std::sqrt(squared);
    // Each temperature lags toward ambient plus heating × I², with its own time constant.
    motorTemperature_ +=
        (config_.ambientC + config_.motorHeatingCPerA2 * squared - motorTemperature_) *
        Approach(dt, config_.motorTimeConstantS);
    boardTemperature_ +=
        (config_.ambientC + config_.boardHeatingCPerA2 * squared - boardTemperature_) *
        Approach(dt, config_.boardTimeConstantS);
}

}  // namespace vsm::sim
