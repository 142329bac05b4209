/*
 * Drives the motor module over CAN through TCAN, using parameter numbers that MotorParameter maps
 * to an SDO index, subindex, type and unit conversion. Every typed read and write of a number goes
 * through Transfer, which keeps a per-parameter cache under mutex_. In module simulation the cache
 * is the motor and SimulatedWrite derives its read-backs; without a card, transfers fail with
 * kNoCard. Initialize identifies the module, reads its SROM table and emergency texts, sets
 * limits, homes the rod, then sets a zero-amplitude oscillation. The motion methods ramp the
 * amplitude in steps, restart the oscillation through the set-up state, and cap the amplitude when
 * the pressure stays low.
 */
#include "can/TMotor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "can/CanBytes.h"
#include "can/MotorVersion.h"
#include "can/TCAN.h"
#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"
#include "controller/IControllerChannel.h"
#include "core/SimBit.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

// Amplitude ramps move 0.5 per step; at Rate 1, each step waits 500 ms.
constexpr double kAmplitudeStep = 0.5;  // mm per ramp step
// MonitorMotorSystem caps an amplitude above 2.1 down to 2.0.
constexpr double kPressureCapAmplitude = 2.0;
constexpr double kPressureCapThreshold = 2.1;
// Amplitudes within 1e-6 count as equal, so a request for the present amplitude sends nothing.
constexpr double kSameAmplitude = 1e-6;  // mm

// Number of bytes the module sends or takes per type; Domain has no fixed size and gives 0.
std::size_t ByteCount(SdoType t) {
    switch (t) {
        case SdoType::Boolean:
        case SdoType::U8:
            return 1;
        case SdoType::U16:
            return 2;
        case SdoType::U32:
        case SdoType::Float:
            return 4;
        case SdoType::Domain:
            return 0;
    }
    return 0;
}

const char* TraceLabel(SdoType t) {
    switch (t) {
        case SdoType::Boolean:
            return "B8: ";
        case SdoType::U8:
            return "U8: ";
        case SdoType::U16:
            return "U16: ";
        case SdoType::U32:
            return "U32: ";
        case SdoType::Float:
            return "S32: ";
        case SdoType::Domain:
            return "Dom: ";
    }
    return "";
}

// The bytes of a number as the module takes it (module units already).
std::array<std::uint8_t, 4> Encode(SdoType t, double v) {
    // Unused bytes stay 0. Integers are rounded and only their low bits kept: 300 as U8 gives 44,
    // and -1 as U16 gives 0xFFFF.
    std::array<std::uint8_t, 4> b{};
    switch (t) {
        case SdoType::Boolean:
            // Boolean true is sent as 255, false as 0.
            b[0] = v != 0 ? 255 : 0;
            break;
        case SdoType::U8:
            b[0] = static_cast<std::uint8_t>(static_cast<long long>(std::lround(v)) & 0xFF);
            break;
        case SdoType::U16: {
            const auto u = static_cast<std::uint16_t>(std::llround(v) & 0xFFFF);
            std::memcpy(b.data(), &u, 2);
            break;
        }
        case SdoType::U32: {
            const auto u = static_cast<std::uint32_t>(std::llround(v) & 0xFFFFFFFF);
            std::memcpy(b.data(), &u, 4);
            break;
        }
        case SdoType::Float: {
            const auto f = static_cast<float>(v);
            std::memcpy(b.data(), &f, 4);
            break;
        }
        case SdoType::Domain:
            break;
    }
    return b;
}

// Reads at least ByteCount(t) bytes, so callers check the length first; Boolean reads any nonzero
// byte as 1.
double Decode(SdoType t, const std::uint8_t* data) {
    switch (t) {
        case SdoType::Boolean:
            return data[0] != 0 ? 1 : 0;
        case SdoType::U8:
            return data[0];
        case SdoType::U16:
            return GetU16(std::span(data, 2), 0);
        case SdoType::U32:
            return GetU32(std::span(data, 4), 0);
        case SdoType::Float:
            return GetF32(std::span(data, 4), 0);
        case SdoType::Domain:
            return 0;
    }
    return 0;
}

// Domain text stops at the first zero byte. A numeric answer shorter than its type gives the label
// alone, such as "U32: " for a 2-byte answer.
std::string ValueText(SdoType t, const std::uint8_t* data, std::uint16_t length) {
    if (t == SdoType::Domain)
        return TraceLabel(t) + TextUpToZero(std::span(data, static_cast<std::size_t>(length)));
    if (length < ByteCount(t)) return TraceLabel(t);
    // A single carries about 7 digits; more would show only its rounding.
    return TraceLabel(t) + FormatGeneral(Decode(t, data), t == SdoType::Float ? 7 : 15);
}

}  // namespace

TMotor::TMotor(TMotorInputs in)
    : can_(in.can),
      delay_(std::move(in.delay)),
      status_(in.status),
      systemData_(in.systemData),
      cal_(in.calibration),
      simulationFlags_(in.simulationFlags),
      loadCalibration_(std::move(in.loadCalibration)),
      measurementStop_(in.measurementStop),
      ovenActive_(std::move(in.ovenActive)),
      measuringOrScanning_(std::move(in.measuringOrScanning)),
      controller_(in.controller) {
    // The node comes from the settings record at construction; Initialize replaces it with its
    // CanId.
    node_ = systemData_.NodeMOTOR;
}

TMotor::~TMotor() = default;

bool TMotor::Simulated() const {
    return (simulationFlags_.load() & SimBit::MotorModule) != 0;
}

bool TMotor::NoCard() const {
    return (simulationFlags_.load() & SimBit::CanBus) != 0;
}

int TMotor::MotorTraceBits() const {
    return CanTraceBit::Motor;
}

void TMotor::Wait(double ms) const {
    Delay(delay_, ms);
}

bool TMotor::StopRequested() const {
    // If no stop flag was given, no stop is ever requested.
    return measurementStop_ && measurementStop_->load();
}

void TMotor::Report(int level, const std::string& text) const {
    can_.ErrorStatus(level, text);
}

double TMotor::CachedValue(int param) const {
    std::lock_guard lock(mutex_);
    // Parameter numbers out of range read as 0.
    return param >= 0 && param < MotorParam::Count ? cache_[static_cast<std::size_t>(param)] : 0;
}

// ---- Typed access ------------------------------------------------------------

int TMotor::SendSDO(int param, double value) {
    return Transfer(param, value, true, false);
}

// The integer overloads mark the transfer as integer. For reads, this keeps MeasuredAmplitude
// unscaled and rounds the result, so 2.5 becomes 3.
int TMotor::SendSDO(int param, int value) {
    double v = value;
    return Transfer(param, v, true, true);
}

int TMotor::ReadSDO(int param, double& value) {
    return Transfer(param, value, false, false);
}

int TMotor::ReadSDO(int param, int& value) {
    double v = 0;
    const int r = Transfer(param, v, false, true);
    value = static_cast<int>(std::lround(v));
    return r;
}

int TMotor::Transfer(int param, double& value, bool write, bool integer) {
    // Parameters that MotorParameter does not know fail with kNotInTable before the lock or the
    // cache is touched.
    const std::optional<SdoParameter> p = MotorParameter(param);
    if (!p) return kNotInTable;
    std::lock_guard lock(mutex_);
    double& cached = cache_[static_cast<std::size_t>(param)];
    if (write) {
        // A motor fault blocks state changes, but never switching the motor
        // off: the fault reaction must be able to stop it.
        if (param == MotorParam::State && value != MotorState::Off &&
            can_.Emergencies().MotorFault() != 0)
            return kRefusedByMotorFault;
        // The cache takes the value before it is sent, so CachedValue shows the requested value
        // even when the send then fails.
        cached = value;
        if (Simulated()) {
            SimulatedWrite(param, value);
            return 0;
        }
        // Simulation is tested before the card, so a simulated module also works on a simulated
        // bus.
        if (NoCard()) return kNoCard;
        return WriteRaw(*p, value, integer);
    }
    // The caller gets the cached value first; a failed read returns its code and leaves that value
    // in place.
    value = cached;
    if (Simulated()) return 0;
    if (NoCard()) return kNoCard;
    double read = 0;
    const int r = ReadRaw(*p, read);
    if (r != 0) return r;
    // The double read of MeasuredAmplitude is halved before caching, so a module reading of 4 is
    // stored and returned as 2.
    if (param == MotorParam::MeasuredAmplitude && !integer) read *= 0.5;
    cached = read;
    value = read;
    return 0;
}

int TMotor::WriteRaw(const SdoParameter& p, double value, bool /*integer*/) {
    // Converts to module units, encodes, and builds the trace text from the very bytes that are
    // sent.
    const double moduleValue = ToModuleUnits(p, value);
    const std::array<std::uint8_t, 4> bytes = Encode(p.type, moduleValue);
    const auto length = static_cast<std::uint16_t>(ByteCount(p.type));
    const std::string text = ValueText(p.type, bytes.data(), length);
    return can_.WriteModuleSDO(node_.load(), p.index, p.subindex, length, bytes.data(),
                               MotorTraceBits(), text);
}

int TMotor::ReadRaw(const SdoParameter& p, double& value) {
    std::array<std::uint8_t, 256> buf{};
    std::uint16_t length = 0;
    const SdoType type = p.type;
    const int r = can_.ReadModuleSDO(
        node_.load(), p.index, p.subindex, length, buf, MotorTraceBits(),
        [type](const std::uint8_t* d, std::uint16_t n) { return ValueText(type, d, n); });
    if (r != 0) return r;
    // An answer shorter than the type fails with kShortAnswer and leaves `value` untouched. Longer
    // answers are accepted, with only their first bytes decoded.
    if (length < ByteCount(type)) {
        Report(StatusLevel::LogOnly, "Motor parameter " + std::to_string(p.number) +
                                         ": short answer of " + std::to_string(length) + " bytes");
        return kShortAnswer;
    }
    value = FromModuleUnits(p, Decode(type, buf.data()));
    return 0;
}

int TMotor::ReadSDO(int param, std::string& value) {
    const std::optional<SdoParameter> p = MotorParameter(param);
    // Only Domain parameters can be read as text, cut at the first zero byte. When simulated,
    // `value` is left as it was.
    if (!p || p->type != SdoType::Domain) return kNotInTable;
    std::lock_guard lock(mutex_);
    if (Simulated()) return 0;
    if (NoCard()) return kNoCard;
    std::array<std::uint8_t, 256> buf{};
    std::uint16_t length = 0;
    const int r = can_.ReadModuleSDO(
        node_.load(), p->index, p->subindex, length, buf, MotorTraceBits(),
        [](const std::uint8_t* d, std::uint16_t n) { return ValueText(SdoType::Domain, d, n); });
    if (r == 0) value = TextUpToZero(std::span(buf.data(), length));
    return r;
}

int TMotor::ReadSDO(int param, TMotorResults& value) {
    // The result is reset first, so every failure leaves a default TMotorResults.
    value = TMotorResults{};
    const std::optional<SdoParameter> p = MotorParameter(param);
    if (!p || p->type != SdoType::Domain) return kNotInTable;
    std::lock_guard lock(mutex_);
    if (Simulated()) return 0;
    if (NoCard()) return kNoCard;
    std::array<std::uint8_t, 256> buf{};
    std::uint16_t length = 0;
    const int r = can_.ReadModuleSDO(
        node_.load(), p->index, p->subindex, length, buf, MotorTraceBits(),
        [](const std::uint8_t*, std::uint16_t n) { return "Dom: " + std::to_string(n); });
    if (r != 0) return r;
    // A block that DecodeMotorResults rejects is logged with its size and fails with kShortAnswer.
    if (!DecodeMotorResults(std::span(buf.data(), length), value)) {
        Report(StatusLevel::LogOnly, "Motor result block of " + std::to_string(length) +
                                         " bytes ignored (" +
                                         std::to_string(TMotorResults::kBlockBytes) + " expected)");
        return kShortAnswer;
    }
    return 0;
}

// ---- The module's own simulation: the cache is the motor --------------------

void TMotor::ClearSimulationCache() {
    std::lock_guard lock(mutex_);
    // Puts the simulated motor at rest, with positions, amplitudes and frequencies at 0. Currents,
    // sync counter and counter resolution get fixed values, so reads of them have something to
    // return.
    for (int k : {MotorParam::Position, MotorParam::TargetPosition, MotorParam::PositionReadBack,
                  MotorParam::MeasuredPosition, MotorParam::Amplitude,
                  MotorParam::MeasuredAmplitude, MotorParam::Frequency, MotorParam::FrequencyRead,
                  MotorParam::MeasureCurrent, MotorParam::DriveCurrent})
        cache_[static_cast<std::size_t>(k)] = 0;
    cache_[MotorParam::MeasureCurrent] = 0.5;
    cache_[MotorParam::DriveCurrent] = 0.043;
    cache_[MotorParam::SyncCounter] = 128;
    cache_[MotorParam::CounterResolution] = 10000;
}

// Under the module's lock; the written value is already cached.
void TMotor::SimulatedWrite(int param, double value) {
    auto at = [this](int k) -> double& { return cache_[static_cast<std::size_t>(k)]; };
    // Switching off zeroes the frequency and amplitude read-backs, and oscillating copies the set
    // values into them; other states leave them as they are.
    if (param == MotorParam::State) {
        if (value == MotorState::Off) {
            at(MotorParam::FrequencyRead) = 0;
            at(MotorParam::MeasuredAmplitude) = 0;
        } else if (value == MotorState::Oscillating) {
            at(MotorParam::FrequencyRead) = at(MotorParam::Frequency);
            at(MotorParam::MeasuredAmplitude) = at(MotorParam::Amplitude);
        }
    } else if (param == MotorParam::TargetPosition && at(MotorParam::State) != MotorState::Off) {
        at(MotorParam::PositionReadBack) = value;
        at(MotorParam::MeasuredPosition) = value;
        at(MotorParam::Position) = std::clamp(value, std::min(cal_.MinPosition, cal_.MaxPosition),
                                              std::max(cal_.MinPosition, cal_.MaxPosition));
    }
}

// ---- Start-up and release ---------------------------------------------------------

int TMotor::Initialize(int CanId) {
    node_ = CanId;
    DeviceName = "Veltrix Motor Module";
    HardwareVersion = "unknown";
    SoftwareVersion = "unknown";
    // Crossover is assumed until a live module's software version decides it.
    systemData_.MotorCrossover = true;
    newerFirmware_ = false;

    if (Simulated()) {
        DeviceName = HardwareVersion = SoftwareVersion = "Simulating";
        ClearSimulationCache();
        return 0;
    }
    if (NoCard()) {
        Report(StatusLevel::Error, "Unable to initialize Motor module (NotInitialized");
        return kNoCard;
    }
    return InitializeLive();
}

int TMotor::InitializeFailure(int result, const char* step) {
    Report(StatusLevel::Error, std::string("Unable to initialize Motor module (") + step + ")");
    return result;
}

int TMotor::InitializeLive() {
    const int node = node_.load();
    // Each identification step ends the start-up with its own error line. A module still in its
    // boot state fails as InBootState with result 1.
    if (int r = can_.AddNode(node); r != 0) return InitializeFailure(r, "AddNode");
    if (int r = can_.SearchNode(node); r != 0) return InitializeFailure(r, "SearchNode");
    int boot = 0;
    if (int r = ReadSDO(MotorParam::BootState, boot); r != 0 || boot != 0)
        return InitializeFailure(r != 0 ? r : 1, "InBootState");
    if (int r = ReadSDO(MotorParam::DeviceName, DeviceName); r != 0)
        return InitializeFailure(r, "DeviceName");
    if (int r = ReadSDO(MotorParam::HardwareVersion, HardwareVersion); r != 0)
        return InitializeFailure(r, "HardwareVersion");
    if (int r = ReadSDO(MotorParam::SoftwareVersion, SoftwareVersion); r != 0)
        return InitializeFailure(r, "SoftwareVersion");

    systemData_.MotorCrossover = MotorHasCrossover(SoftwareVersion);
    ApplyFirmwareVersion();
    FindMotorFaultEmergencies();

    SromDataModule.clear();
    // A failed SROM read is not fatal: the module lines are emptied and start-up goes on.
    // loadCalibration_ gets the module lines and fills the head lines.
    if (can_.Srom().ReadSromData(node, 1, SromDataModule) != 0) SromDataModule.clear();
    SromDataHead.clear();
    if (loadCalibration_) loadCalibration_(SromDataModule, SromDataHead);

    int state = 0;
    // Controller settings are written only to a module that reads as off; if the state read fails,
    // they are not written.
    int err = ReadSDO(MotorParam::State, state);
    if (err == 0 && state == MotorState::Off) WriteControllerSettings();

    // The two enable writes are not checked, while the limit writes chain through err and stop at
    // the first failure.
    SendSDO(MotorParam::Enable, 1);
    SendSDO(MotorParam::EnableMode, 5);
    // The follow-error limit is written only when the calibrated maximum exceeds 2.
    if (err == 0 && cal_.MaxFollowError > 2)
        err = SendSDO(MotorParam::FollowErrorLimit, cal_.MaxFollowError);
    if (err == 0) err = SendSDO(MotorParam::Acceleration, cal_.MaxAcceleration);
    if (err == 0) err = SendSDO(MotorParam::Velocity, cal_.TouchdownVelocity);
    if (err == 0) err = SendSDO(MotorParam::CurrentLimit, cal_.TouchdownCurrentLimit);

    // A module found running is homed by StartFromOn; otherwise it is homed by StartFromOff. A
    // homing error replaces any earlier one.
    const int start = state != MotorState::Off ? StartFromOn() : StartFromOff();
    if (start != 0) err = start;

    // These two writes always run, and a failure of either replaces err, so the last failure is
    // the one returned.
    if (int r = SendSDO(MotorParam::CurrentLimit, cal_.HomeCurrentLimit); r != 0) err = r;
    if (int r = SendSDO(MotorParam::Velocity, cal_.MaxVelocity); r != 0) err = r;
    // MaxTravel is recomputed here, after the homing, which used the value it held before.
    cal_.MaxTravel = cal_.MaxPosition - cal_.MinPosition;

    // Starts the measuring frequency at zero amplitude; the result is not checked.
    SetOscillation(0, cal_.MeasureFrequency, true);
    Wait(100);

    double resolution = 0;
    if (int r = ReadSDO(MotorParam::CounterResolution, resolution); r != 0) {
        err = r;
    } else {
        CounterResolution = resolution;
        // A resolution below 1 is still stored, but it fails the start-up with kNotInTable.
        if (resolution < 1) err = kNotInTable;
    }
    return err;
}

void TMotor::ApplyFirmwareVersion() {
    const MotorVersion v = ParseMotorVersion(SoftwareVersion);
    if (!v.parsed)
        Report(StatusLevel::LogOnly, "Motor software version \"" + SoftwareVersion +
                                         "\" carries no version numbers: read as 00.00.00");
    // Follow error is switched off in the calibration for firmware that lacks it. newerFirmware_
    // records whether the module accepted the feature switch.
    if (FollowErrorUnsupported(v)) cal_.EnableFollowError = 0;
    if (TakesFeatureSwitch(v)) newerFirmware_ = SendSDO(MotorParam::NewFirmwareSwitch, 1) == 0;
}

void TMotor::FindMotorFaultEmergencies() {
    std::vector<std::string> texts;
    can_.EmergencyTexts().ReadEmergencyDescriptions(node_.load(), texts);
    std::array<int, 4> positions{};
    // Each prefix's position is the 1-based index of the first text that starts with it, or 0 when
    // none does; "{7,20}" in the third text gives 3.
    const std::array<const char*, 4> prefixes{"{8,0}", "{8,1}", "{7,20}", "{7,21}"};
    for (std::size_t k = 0; k < prefixes.size(); ++k)
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i].starts_with(prefixes[k])) {
                positions[k] = static_cast<int>(i) + 1;
                break;
            }
    {
        // Texts and positions are replaced together under the lock, then handed to the emergency
        // handler outside it.
        std::lock_guard lock(mutex_);
        EmergencyDescription = std::move(texts);
        faultEmergencies_ = positions;
    }
    can_.Emergencies().SetMotorFaultEmergencies(positions);
}

// The position controller's settings, as one write the module stores.
void TMotor::WriteControllerSettings() {
    // Heartbeat is set to 0 first. If it or any of the five controller values fails, the store
    // value is never written.
    if (SendSDO(MotorParam::Heartbeat, 0) != 0) return;
    for (auto [param, value] : {std::pair{MotorParam::Kp, cal_.Kp},
                                {MotorParam::Td, cal_.Td},
                                {MotorParam::Ti, cal_.Ti},
                                {MotorParam::Gamma, cal_.Gamma},
                                {MotorParam::ILimit, cal_.ILimit}})
        if (SendSDO(param, value) != 0) return;
    SendSDO(MotorParam::Heartbeat, kMotorSettingsStore);
}

// The motor was running: stop the vibration and drive the rod to its lower
// end, which becomes the origin.
int TMotor::StartFromOn() {
    // Amplitude 0 at Rate 1 ramps the vibration down step by step before the state change.
    SetAmplitude(0, 1);
    SendSDO(MotorParam::State, MotorState::On);
    double p = 0;
    ReadSDO(MotorParam::Position, p);
    // Aims a full travel below the current position so the rod ends against its lower end. When
    // move_ is set it makes the move; otherwise PlainMove does.
    const double target = p - cal_.MaxTravel;
    if (move_)
        move_(0.05, -1, target);
    else
        PlainMove(target);
    // Current limit 0 lets the rod settle, and after 2 s that spot becomes position 0. Only this
    // last write decides the result.
    SendSDO(MotorParam::CurrentLimit, 0.0);
    Wait(2000);
    const int r = SendSDO(MotorParam::Position, 0.0);
    if (r != 0) Report(StatusLevel::Warning, "Cannot redefine motor origin at zero [ON state]");
    return r;
}

// The motor was off, so the rod rests at its lowest point: switch on without
// current, hold where it is, and make that the origin.
int TMotor::StartFromOff() {
    // Each step runs only while the previous ones succeeded, but the waits always run. Targeting
    // the position just read holds the rod where it lies.
    int err = SendSDO(MotorParam::CurrentLimit, 0.0);
    Wait(100);
    if (err == 0) err = SendSDO(MotorParam::State, MotorState::On);
    double p = 0;
    if (err == 0) err = ReadSDO(MotorParam::Position, p);
    if (err == 0) err = SendSDO(MotorParam::TargetPosition, p);
    Wait(1000);
    if (err == 0) err = SendSDO(MotorParam::Position, 0.0);
    if (err != 0) Report(StatusLevel::Warning, "Cannot initialize motor from Off state");
    return err;
}

// A move without positioning's supervision: the target, then the move state
// until the move ends (0) or stalls (2), within the positioning's time-out.
int TMotor::PlainMove(double target) {
    double p = 0, velocity = 0;
    ReadSDO(MotorParam::Position, p);
    if (ReadSDO(MotorParam::VelocityRead, velocity) != 0 || velocity <= 0)
        velocity = cal_.TouchdownVelocity;
    // The time-out is the travel time with a 50% margin plus 3 s, capped at 30 s; distance 20 at
    // velocity 10 gives 20*1000/10*1.5+3000 = 6000 ms. The distance is capped at the travel.
    const double distance = std::min(std::abs(target - p), std::abs(cal_.MaxTravel));
    double timeout =
        velocity > 0 ? std::min(distance * 1000 / velocity * 1.5 + 3000, 30000.0) : 3000.0;
    int r = SendSDO(MotorParam::TargetPosition, target);
    if (r != 0) return r;
    int moveState = 1;
    // Polls every 250 ms while the move state is 1; a failed read stops the wait with that error.
    for (double waited = 0; waited < timeout && moveState == 1; waited += 250) {
        Wait(250);
        r = ReadSDO(MotorParam::MoveState, moveState);
        if (r != 0) break;
    }
    // A stalled move (2) is ended by targeting the position where it stopped.
    if (moveState == 2 && ReadSDO(MotorParam::Position, p) == 0)
        r = SendSDO(MotorParam::TargetPosition, p);
    return r;
}

int TMotor::Finalize(bool IsReset) {
    // In simulation or without a card there is nothing to release, and the SROM lines and
    // emergency texts are kept.
    if (Simulated() || NoCard()) return 0;
    const int node = node_.load();
    // A reset skips switching off, disabling and the pre-operational command, but the node is
    // still deleted.
    if (!IsReset) {
        SendSDO(MotorParam::State, MotorState::Off);
        SendSDO(MotorParam::Enable, 0);
        can_.SetPreOperational(node);
    }
    SromDataModule.clear();
    SromDataHead.clear();
    {
        std::lock_guard lock(mutex_);
        EmergencyDescription.clear();
    }
    can_.DeleteNode(node);
    return 0;
}

// ---- Motion -------------------------------------------------------------------------

int TMotor::SetOscillation(double Amplitude, double Frequency, bool /*bInit*/) {
    // A zero or negative frequency is logged and replaced by kDefaultMeasureFrequency.
    if (Frequency <= 0) {
        Report(StatusLevel::LogOnly, "Motor frequency " + FormatGeneral(Frequency) +
                                         " Hz not usable, using " +
                                         FormatGeneral(kDefaultMeasureFrequency) + " Hz");
        Frequency = kDefaultMeasureFrequency;
    }
    // Position and current limit are read first so they can be restored at the end.
    double p = 0, c = 0;
    ReadSDO(MotorParam::Position, p);
    ReadSDO(MotorParam::CurrentLimit, c);
    // Every stop check returns 0 at once, leaving the module in whatever state the sequence had
    // reached.
    if (StopRequested()) return 0;
    SetAmplitude(0, 1);
    Wait(1000);
    if (StopRequested()) return 0;
    // Through set-up to take the new frequency, then back to position control.
    SendSDO(MotorParam::State, MotorState::On);
    Wait(400);
    if (StopRequested()) return 0;
    SendSDO(MotorParam::State, MotorState::SetUp);
    Wait(100);
    if (StopRequested()) return 0;
    SendSDO(MotorParam::Frequency, Frequency);
    Wait(100);
    if (StopRequested()) return 0;
    SendSDO(MotorParam::State, MotorState::On);
    Wait(100);
    if (StopRequested()) return 0;
    // The current limit read at the start is restored after the set-up.
    SendSDO(MotorParam::CurrentLimit, c);
    if (StopRequested()) return 0;
    // Start the vibration 5 mm towards the middle of the travel, away from a stop.
    SendSDO(MotorParam::TargetPosition, cal_.MaxPosition * 0.5 >= p ? p + 5 : p - 5);
    Wait(500);
    if (StopRequested()) return 0;
    SendSDO(MotorParam::State, MotorState::Oscillating);
    Wait(100);
    if (StopRequested()) return 0;
    // Ramps to the requested amplitude; after 2 s the target returns to the starting position.
    SetAmplitude(Amplitude, 1);
    Wait(2000);
    if (StopRequested()) return 0;
    SendSDO(MotorParam::TargetPosition, p);
    Wait(100);
    return 0;
}

int TMotor::SetAmplitude(double NewAmplitude, double Rate) {
    // While the oven is active, amplitudes above kOvenAmplitudeLimit are cut to it with a warning.
    if (ovenActive_ && ovenActive_() && NewAmplitude > kOvenAmplitudeLimit) {
        status_.ShowStatus(StatusLevel::Warning, "Amplitude = " + FormatGeneral(NewAmplitude) +
                                                     " exceeds maximum (2mm) for Oven, using 2mm.");
        NewAmplitude = kOvenAmplitudeLimit;
    }
    if (cal_.EnableFollowError > 0) {
        // The follow-error limit is the amplitude, raised to MinFollowError when below it. It
        // becomes MaxFollowError when the amplitude is 0 or no measurement or scan is running.
        double limit = NewAmplitude;
        if (NewAmplitude < cal_.MinFollowError) limit = cal_.MinFollowError;
        const bool busy = measuringOrScanning_ && measuringOrScanning_();
        if (NewAmplitude == 0 || !busy) limit = cal_.MaxFollowError;
        SendSDO(MotorParam::FollowErrorLimit, limit);
    }
    double a = 0;
    // A failed read leaves `a` at the cached amplitude, which Transfer puts there first.
    ReadSDO(MotorParam::Amplitude, a);
    // The module keeps the amplitude as a single: within its precision it is
    // the amplitude asked for.
    if (std::abs(NewAmplitude - a) <= kSameAmplitude) return 0;
    // Rates above 1 count as 1, and each step waits 500 / rate ms, so rate 0.5 gives 1000 ms.
    const double r = std::min(Rate, 1.0);
    if (r > 0) {
        const double stepMs = 500 / r;
        if (a > NewAmplitude) {
            // Intermediate steps stop more than 0.001 short of the target. For example, 0 to 2.2
            // sends 0.5, 1.0, 1.5 and 2.0, then 2.2, waiting after each.
            for (double x = a - kAmplitudeStep; x > NewAmplitude + 0.001; x -= kAmplitudeStep) {
                SendSDO(MotorParam::Amplitude, x);
                Wait(stepMs);
            }
        } else {
            for (double x = a + kAmplitudeStep; x < NewAmplitude - 0.001; x += kAmplitudeStep) {
                SendSDO(MotorParam::Amplitude, x);
                Wait(stepMs);
            }
        }
        SendSDO(MotorParam::Amplitude, NewAmplitude);
        if (Rate > 0) Wait(stepMs);
    } else {
        // A rate of 0 or below sets the amplitude in one write with no wait.
        SendSDO(MotorParam::Amplitude, NewAmplitude);
    }
    return 0;
}

int TMotor::MonitorMotorSystem() {
    // Without a controller channel, or when either reading is missing, the monitor does nothing
    // and returns 0.
    if (!controller_) return 0;
    TFields fields{};
    // The status word (item 0) and the pressure (item 19, "Cryx Pressure").
    constexpr std::int32_t kStatusAndPressure = (1 << 0) | (1 << 19);
    if (controller_->ReadSystemData(kStatusAndPressure, false, fields, 30) != 0) return 0;
    // Fields sit one above their item number: item 0 is in fields[1] and item 19 in fields[20].
    const double statusWord = fields[1], pressure = fields[20];
    if (statusWord == NO_VALUE || pressure == NO_VALUE) return 0;
    // Takes bits 8 to 11 of the status word; only values 6 and 7 go on to the pressure check.
    const int chamber = (static_cast<int>(statusWord) >> 8) & 0xF;
    if (chamber != 6 && chamber != 7) return 0;
    // Pressure strictly between LowestPressure and CutoffPressure counts up, capped at 100; any
    // other pressure resets the count.
    if (pressure >= cal_.CutoffPressure || pressure <= cal_.LowestPressure)
        PressureTooLowCount = 0;
    else
        PressureTooLowCount = std::min(PressureTooLowCount + 1, 100);
    int state = 0;
    // Acts only from the 11th reading in a row inside that window, and only while the module reads
    // as oscillating.
    if (PressureTooLowCount <= 10 || ReadSDO(MotorParam::State, state) != 0 ||
        state != MotorState::Oscillating)
        return 0;
    double a = 0;
    ReadSDO(MotorParam::Amplitude, a);
    // Returns 1 when the cap took effect, or 2 when the amplitude still reads above 2.1 one second
    // later.
    if (a <= kPressureCapThreshold) return 0;
    SetAmplitude(kPressureCapAmplitude, 1);
    Wait(1000);
    ReadSDO(MotorParam::Amplitude, a);
    return a > kPressureCapThreshold ? 2 : 1;
}

// ---- Emergencies and the motor-fault reaction ---------------------------------------

std::array<int, 4> TMotor::MotorFaultEmergencies() const {
    std::lock_guard lock(mutex_);
    return faultEmergencies_;
}

int TMotor::ReadEmergencyCount(int& count) {
    return ReadSDO(MotorParam::PendingEmergencies, count);
}

std::vector<std::string> TMotor::EmergencyTexts() const {
    std::lock_guard lock(mutex_);
    return EmergencyDescription;
}

// Switching off is never refused for a motor fault, since Transfer exempts the Off state.
void TMotor::MotorOff() {
    SendSDO(MotorParam::State, MotorState::Off);
}

void TMotor::StopMeasurement(int mode) {
    // Forwarded only when SetOtherFaultActions has given a target; otherwise nothing happens.
    if (others_) others_->StopMeasurement(mode);
}

void TMotor::RaisePositioningStop() {
    if (others_) others_->RaisePositioningStop();
}

void TMotor::SetMoveFunction(MotorMoveFunction move) {
    // When set, StartFromOn uses this function for its homing move instead of PlainMove.
    move_ = std::move(move);
}

void TMotor::SetOtherFaultActions(IMotorFaultActions* others) {
    others_ = others;
}

}  // namespace vsm
