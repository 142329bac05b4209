#pragma once

// A rod on a motor, for the positioning tests that need one rod fault at a
// time: moves at the velocity set, stops at the lowest point (chamber bottom
// or bottom stop) and at the top stop with the drive current at its limit,
// falls to the lowest point when the motor is switched off. Time comes from
// the clock, read at each access; no thread of its own.

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "positioning/PositioningMotor.h"

namespace vsm::test {

class FakeRod final : public IPositioningMotor {
  public:
    // Heights in the rod's own frame, mm: 0 is the lowest point.
    struct Geometry {
        double lowest = 0;  // where a downward move stalls; very low: never
        double top = 60;    // the top stop
    };

    FakeRod(const Clock& clock, Geometry geometry, double height, double origin = 0)
        : clock_(clock), g_(geometry), h_(height), origin_(origin) {}

    // Runs at every access, outside the rod's lock (to inject a cancel).
    std::function<void(const FakeRod&)> onAccess;
    bool simulated = false;

    int SendSDO(int param, double value) override {
        Touch();
        std::lock_guard lock(mutex_);
        Update();
        writes_.emplace_back(param, value);
        switch (param) {
            case MotorParam::State:
                state_ = static_cast<int>(value);
                if (state_ == 0) {  // the rod sinks to its lowest point
                    if (g_.lowest > -1000) h_ = g_.lowest;
                    moving_ = false;
                }
                break;
            case MotorParam::TargetPosition:
                StartMove(value - origin_);
                break;
            case MotorParam::Position:
                origin_ = value - h_;
                break;
            case MotorParam::Velocity:
                velocity_ = value;
                break;
            case MotorParam::CurrentLimit:
                limit_ = value;
                break;
            case MotorParam::Amplitude:
                amplitude_ = value;
                break;
            default:
                break;
        }
        return 0;
    }
    int SendSDO(int param, int value) override { return SendSDO(param, double(value)); }

    int ReadSDO(int param, double& value) override {
        Touch();
        std::lock_guard lock(mutex_);
        Update();
        switch (param) {
            case MotorParam::Position:
            case MotorParam::PositionReadBack:
            case MotorParam::MeasuredPosition:
                value = h_ + origin_;
                break;
            case MotorParam::VelocityRead:
            case MotorParam::Velocity:
                value = velocity_;
                break;
            case MotorParam::CurrentLimit:
                value = limit_;
                break;
            case MotorParam::DriveCurrent:
                value = stalled_ ? (dir_ > 0 ? limit_ : -limit_) : 0.0;
                break;
            case MotorParam::Amplitude:
                value = amplitude_;
                break;
            case MotorParam::MeasuredAmplitude:
                value = state_ == 2 ? amplitude_ : 0.0;
                break;
            case MotorParam::State:
                value = state_;
                break;
            case MotorParam::MoveState:
                value = moving_ ? 1 : 0;
                break;
            default:
                value = 0;
        }
        return 0;
    }
    int ReadSDO(int param, int& value) override {
        double v = 0;
        const int r = ReadSDO(param, v);
        value = static_cast<int>(v);
        return r;
    }
    int SetAmplitude(double amplitude, double) override {
        return SendSDO(MotorParam::Amplitude, amplitude);
    }
    bool Simulated() const override { return simulated; }

    // In the rod's own frame.
    double Height() const {
        std::lock_guard lock(mutex_);
        const_cast<FakeRod*>(this)->Update();
        return h_;
    }
    double Origin() const {
        std::lock_guard lock(mutex_);
        return origin_;
    }
    bool Moving() const {
        std::lock_guard lock(mutex_);
        const_cast<FakeRod*>(this)->Update();
        return moving_;
    }
    bool MovingUp() const {
        std::lock_guard lock(mutex_);
        return moving_ && dir_ > 0;
    }
    std::vector<double> Writes(int param) const {
        std::lock_guard lock(mutex_);
        std::vector<double> out;
        for (const auto& [p, v] : writes_)
            if (p == param) out.push_back(v);
        return out;
    }
    std::size_t WriteCount() const {
        std::lock_guard lock(mutex_);
        return writes_.size();
    }

  private:
    void Touch() {
        if (onAccess) onAccess(*this);
    }
    double NowMs() const { return ToMilliseconds(clock_.Now()); }

    void StartMove(double to) {
        stalled_ = false;
        if (state_ == 0) return;
        from_ = h_;
        to_ = to;
        start_ = NowMs();
        // Within rounding of the coordinates' origin: already there.
        if (std::abs(to - h_) < 1e-9) to_ = to = h_;
        dir_ = to > h_ ? 1 : (to < h_ ? -1 : 0);
        moving_ = dir_ != 0;
    }

    void Update() {
        if (!moving_ || stalled_) return;
        const double travelled = velocity_ * (NowMs() - start_) / 1000.0;
        if (dir_ > 0) {
            h_ = std::min(from_ + travelled, to_);
            if (h_ >= g_.top) {
                h_ = g_.top;
                stalled_ = to_ > g_.top;
            }
        } else {
            h_ = std::max(from_ - travelled, to_);
            if (h_ <= g_.lowest) {
                h_ = g_.lowest;
                stalled_ = to_ < g_.lowest;
            }
        }
        if (!stalled_ && h_ == to_) moving_ = false;
    }

    const Clock& clock_;
    Geometry g_;
    mutable std::mutex mutex_;
    double h_;
    double origin_;  // motor coordinate of height 0
    int state_ = 1;
    double velocity_ = 7.5;
    double limit_ = 0.5;
    double amplitude_ = 0;
    bool moving_ = false;
    bool stalled_ = false;
    int dir_ = 0;
    double from_ = 0, to_ = 0, start_ = 0;
    std::vector<std::pair<int, double>> writes_;
};

}  // namespace vsm::test
