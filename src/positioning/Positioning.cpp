/*
 * Shared helpers for every positioning operation: cancel and shutdown checks, tracing, waits
 * through the delay context, reporting of move results, motor state and current handling, and the
 * reading and recording of centering data. Aborted combines the locate cancel with the shutdown
 * callback, and every waiting loop here polls it. MakeLocateRecord reads the controller's data
 * items and pressure, builds a record and stores it, with its formatted line, as the pending
 * locate.
 */
#include "positioning/Positioning.h"

#include <cmath>

#include "controller/ControllerSeams.h"
#include "core/RunState.h"
#include "platform/Clock.h"
#include "platform/StatusSink.h"
#include "positioning/CenteringState.h"
#include "positioning/PositioningGuard.h"
#include "positioning/PositioningMotor.h"

namespace vsm {

TPositioning::TPositioning(PositioningInputs inputs) : in_(std::move(inputs)) {}

bool TPositioning::Aborted() const {
    return in_.centering.LocateCancel.load() ||
           (in_.delay.shuttingDown && in_.delay.shuttingDown());
}

bool TPositioning::Tracing() const {
    // Tracing needs both callbacks and bit 8 of the trace mode, which is read again on each call.
    return in_.traceMode && in_.trace && (in_.traceMode() & kTraceTouchdown) != 0;
}

void TPositioning::Trace(const std::string& line) const {
    if (in_.trace) in_.trace(line);
}

void TPositioning::Wait(double ms) const {
    Delay(in_.delay, ms);
}

bool TPositioning::Check(const MoveResult& r, MoveExpect expect, const char* operation) const {
    // A cancel is reported as a warning. Any other mismatch is an error naming the expectation and
    // the outcome, e.g. "Friction scan failed: a move meant to reach its target timed out".
    if (r.Meets(expect)) return true;
    if (r.outcome == MoveOutcome::Cancelled) {
        in_.status.ShowStatus(StatusLevel::Warning, std::string(operation) + " cancelled");
        return false;
    }
    const char* wanted = expect == MoveExpect::Reach ? "to reach its target" : "to stall at a stop";
    in_.status.ShowStatus(StatusLevel::Error, std::string(operation) + " failed: a move meant " +
                                                  wanted + " " + OutcomeText(r.outcome));
    return false;
}

int TPositioning::WaitAmplitudeSettled(double frequency) {
    // Each step is about 1.05 oscillation periods. At 21 Hz, p = 1050/21 = 50 ms, so steps are 50
    // ms and the minimum wait is max(500, 500) = 500 ms. A zero or negative frequency gives 10000
    // ms.
    double p = frequency > 0 ? 1050.0 / frequency : 10000.0;
    p = std::floor(std::clamp(p, 0.0, 10000.0));
    const double step = std::max(p, 50.0);
    const double minimum = std::max(10 * p, 500.0);
    const Clock& clock = in_.delay.clock;
    const Duration start = clock.Now();
    double previous = 0;
    int result = in_.motor.ReadSDO(MotorParam::MeasuredAmplitude, previous);
    while (!Aborted()) {
        Wait(step);
        double amplitude = 0;
        result = in_.motor.ReadSDO(MotorParam::MeasuredAmplitude, amplitude);
        const double elapsed = ToMilliseconds(clock.Now() - start);
        // The amplitude counts as settled once two successive readings differ by less than 0.015
        // after the minimum time. After 2 s the wait ends regardless.
        if (std::abs(amplitude - previous) < 0.015 && elapsed >= minimum) break;
        if (elapsed >= 2000) break;
        previous = amplitude;
    }
    return result;
}

void TPositioning::StartOscillating() {
    int state = 0;
    // A motor already oscillating (state 2) needs nothing; otherwise state 1 and then state 2 are
    // sent, in that order.
    if (in_.motor.ReadSDO(MotorParam::State, state) == 0 && state == 2) return;
    in_.motor.SendSDO(MotorParam::State, 1);
    in_.motor.SendSDO(MotorParam::State, 2);
}

double TPositioning::ReadPosition() {
    double position = 0;
    in_.motor.ReadSDO(MotorParam::Position, position);
    return position;
}

void TPositioning::SetAmplitude(double amplitude) {
    in_.motor.SetAmplitude(amplitude, 1);
}

void TPositioning::RampCurrentDown(double from) {
    double c = from;
    // The limit steps down by 0.05 every 200 ms, e.g. from 0.2 through 0.15 and 0.1. The final
    // send sets zero even after a cancel.
    while (c >= 0.05 && !Aborted()) {
        c -= 0.05;
        in_.motor.SendSDO(MotorParam::CurrentLimit, std::max(c, 0.0));
        Wait(200);
    }
    in_.motor.SendSDO(MotorParam::CurrentLimit, 0.0);
}

int TPositioning::ReadCenteringData(TFields& fields) {
    fields.fill(NO_VALUE);
    if (!in_.controller) return 1;
    // Mask 7 selects items 0 to 2. The thermometer's item is added only when it fits bits 1 to 30.
    std::int32_t mask = 7;
    if (in_.coilThermometer) {
        const int item = in_.coilThermometer->DataItem();
        if (item > 0 && item < 31) mask |= std::int32_t{1} << item;
    }
    return in_.controller->ReadSystemData(mask, true, fields, 30);
}

double TPositioning::ReadingTemperature(const TFields& fields) const {
    if (in_.coilThermometer) {
        // Item n sits at index n+1 of the reading. A missing, out-of-range or non-positive value
        // falls back to index 2.
        const int index = in_.coilThermometer->DataItem() + 1;
        if (index > 0 && index < static_cast<int>(fields.size()) && fields[index] > 0)
            return fields[index];
    }
    return fields[2];
}

int TPositioning::MakeLocateRecord(int transportAction, double position) {
    TFields reading{};
    const int result = ReadCenteringData(reading);
    // Without a controller, both the reading and the pressure stay NO_VALUE, and the record is
    // still stored as pending.
    const double pressure = in_.controller ? in_.controller->ReadPressure() : NO_VALUE;
    const LocateRecord record =
        BuildLocateRecord(transportAction, position, reading, pressure, true);
    // The line is empty until a formatter is attached.
    in_.centering.SetPendingLocate(record, in_.formatLine ? in_.formatLine(record) : "");
    return result;
}

}  // namespace vsm
