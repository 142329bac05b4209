/*
 * Emulates a linear motor module's object dictionary on top of a RodMechanics model. Every handler
 * calls Sync first, which advances the mechanics to the bus clock and checks limits, and then
 * reads or writes them. Bus values are metres in the motor's own coordinates; they are converted
 * to armature millimetres through originOffsetMm_. A 100 ms timer also syncs, so overheating and
 * follow errors are raised even when the master sends no requests. Public observation and
 * fault-injection methods take the bus lock, through Guard or Synced, before they touch the
 * mechanics.
 */
#include "sim/EmulatedMotor.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "canlib/CanFrame.h"

namespace vsm::sim {
namespace {

// The command written to 0x6005/0 that commits the pending controller settings; it is accepted
// only after a 0 write has opened them.
constexpr std::uint16_t kStore = 24583;

// Reads the first four bytes as a float in host byte order; shorter input gives 0, which passes
// every `< 0` check below.
float F32(std::span<const std::uint8_t> v) {
    float f = 0;
    if (v.size() >= 4) std::memcpy(&f, v.data(), 4);
    return f;
}

Bytes Float(double v) {
    return ObjectDictionary::Encode(DataType::F32, static_cast<float>(v));
}

// Packs a float's raw bytes as the four emergency arguments, for texts such as "%.1f C".
std::array<std::uint8_t, 4> FloatArgs(double v) {
    const auto f = static_cast<float>(v);
    std::array<std::uint8_t, 4> b{};
    std::memcpy(b.data(), &f, 4);
    return b;
}

// Appends a terminating zero, so "3305" is stored as five bytes.
SromEntry Text(std::string name, const std::string& value) {
    Bytes b(value.begin(), value.end());
    b.push_back(0);
    return {std::move(name), SromTypeCode("STR"), std::move(b)};
}

SromEntry Real(std::string name, double value) {
    return {std::move(name), SromTypeCode("FLT"), ObjectDictionary::Encode(DataType::F32, value)};
}

// Maps the motor config onto the module base; the emergency texts are always EmulatedMotorTexts,
// whatever the config holds.
ModuleNodeConfig NodeConfig(const EmulatedMotorConfig& c) {
    ModuleNodeConfig m;
    m.nodeId = c.nodeId;
    m.identity.deviceName = c.deviceName;
    m.identity.hardwareVersion = c.hardwareVersion;
    m.identity.softwareVersion = c.softwareVersion;
    m.emergencyTexts = EmulatedMotorTexts();
    m.srom = c.srom;
    m.heartbeatMs = c.heartbeatMs;
    m.sdoFaults = c.sdoFaults;
    return m;
}

}  // namespace

std::vector<std::string> EmulatedMotorTexts() {
    return {
        "{8,0} Motor amplifier fault %d",
        "{8,1} Motor encoder fault",
        "{7,20} Motor temperature %.1f C too high",
        "{7,21} Motor board temperature %.1f C too high",
        "{5,3} Motor follow error %.2f mm",
    };
}

// A single table for device 1 whose limits follow the travel: with the default 66 mm, DZ_MAX is 66
// and Z_MAX is 65.
SromTables EmulatedMotorSrom(const InstrumentGeometry& g) {
    return {{1,
             {
                 Text("HEADER:DEVICE_NAME", "VSM Linear Motor"),
                 Text("HEADER:PART_NUMBER", "4102-100-C"),
                 Text("HEADER:SERIAL_NUMBER", "3305"),
                 Real("CALIBRATION:CALIB_FREQ", 40),
                 Real("LIMITS:CURRENT_MAX", 5),
                 Real("LIMITS:CURRENT_AC", 5),
                 Real("LIMITS:DZ_MIN", 30),
                 Real("LIMITS:DZ_MAX", g.travelMm),
                 Real("LIMITS:Z_MIN", 0),
                 Real("LIMITS:Z_MAX", g.travelMm - 1),
             }}};
}

// geometry_ is declared before config_, so it is copied from `config` before the move; mechanics_
// comes after config_ and is built from the moved copy.
EmulatedMotor::EmulatedMotor(EmulatedMotorConfig config)
    : ModuleNode(NodeConfig(config)),
      geometry_(config.mechanics.geometry),
      config_(std::move(config)),
      mechanics_(config_.mechanics) {
    AddMotorObjects();
    AddControllerSettings();
    AddReadings();
    // The mechanics also move on while nobody asks: overheating and follow
    // errors are raised on time.
    timer_ = StartTimer(Milliseconds(100), Milliseconds(100), [this](Duration) { Sync(); });
}

EmulatedMotor::~EmulatedMotor() {
    Detach();
}

// The first call only records the time. Later calls advance the mechanics by the bus time elapsed
// since the previous sync, passed as milliseconds divided by 1000. If the clock has not moved
// forward, nothing is advanced.
void EmulatedMotor::Sync() {
    const Duration now = Now();
    if (synced_ && now > lastSync_) mechanics_.Advance(ToMilliseconds(now - lastSync_) / 1000);
    lastSync_ = now;
    synced_ = true;
    CheckLimits();
}

// The temperature faults are latched by faulted_, so only the first crossing raises an emergency.
// The follow error is edge-triggered: it is raised once when it goes over the limit and re-armed
// when it falls back. A limit of 0, or state 0, disables it.
void EmulatedMotor::CheckLimits() {
    if (!faulted_ && mechanics_.MotorTemperatureC() > config_.motorTemperatureLimitC)
        Fault(MotorEmergency::MotorHot, FloatArgs(mechanics_.MotorTemperatureC()));
    if (!faulted_ && mechanics_.BoardTemperatureC() > config_.boardTemperatureLimitC)
        Fault(MotorEmergency::BoardHot, FloatArgs(mechanics_.BoardTemperatureC()));
    const bool over = followErrorLimit_ > 0 && mechanics_.State() != 0 &&
                      mechanics_.FollowErrorMm() > followErrorLimit_;
    if (over && !followErrorRaised_)
        RaiseModuleEmergency(MotorEmergency::FollowError, FloatArgs(mechanics_.FollowErrorMm()));
    followErrorRaised_ = over;
}

// faulted_ is set before the emergency is raised, so the 0x6000/1 write refuses every non-zero
// state from then on.
void EmulatedMotor::Fault(std::uint8_t number, std::array<std::uint8_t, 4> args) {
    faulted_ = true;
    mechanics_.ForceOff();
    RaiseModuleEmergency(number, args);
}

template <class F>
void EmulatedMotor::ReadOnlyFloat(std::uint16_t index, std::uint8_t sub, F value) {
    // The stored 0 is only a placeholder: each read syncs and computes a fresh value.
    Od().AddValue(index, sub, DataType::F32, Access::ReadOnly, 0.0f);
    Od().OnRead(index, sub, [this, value](Bytes& v) {
        Sync();
        v = Float(value());
        return SdoAbort::None;
    });
}

// State, positions, velocity, acceleration, target, oscillation.
void EmulatedMotor::AddMotorObjects() {
    ObjectDictionary& od = Od();
    od.AddValue(0x6000, 1, DataType::U8, Access::ReadWrite, 0u);
    od.OnRead(0x6000, 1, [this](Bytes& v) {
        Sync();
        v = {static_cast<std::uint8_t>(mechanics_.State())};
        return SdoAbort::None;
    });
    od.OnWrite(0x6000, 1, [this](std::span<const std::uint8_t> v) {
        Sync();
        const int s = v[0];
        // Only states 0, 1, 2 and 255 are accepted; a faulted motor accepts only 0 until
        // OnResetApplication clears the fault.
        if (s != 0 && s != 1 && s != 2 && s != 255) return SdoAbort::InvalidValue;
        if (faulted_ && s != 0) return SdoAbort::DataNotStoredDeviceState;
        mechanics_.SetState(s);
        return SdoAbort::None;
    });

    // Writing the actual position puts the motor's origin where that makes it.
    od.AddValue(0x6000, 2, DataType::F32, Access::ReadWrite, 0.0f);
    od.OnRead(0x6000, 2, [this](Bytes& v) {
        Sync();
        v = Float((mechanics_.ArmatureMm() + originOffsetMm_) / 1000);
        return SdoAbort::None;
    });
    od.OnWrite(0x6000, 2, [this](std::span<const std::uint8_t> v) {
        Sync();
        // The new offset makes the current armature read as the written position. For example,
        // with the armature at 10 mm, writing 0.05 m sets the offset to 40 mm, and 0x6000/2 then
        // reads back 0.05.
        originOffsetMm_ = F32(v) * 1000.0 - mechanics_.ArmatureMm();
        return SdoAbort::None;
    });
    od.AddValue(0x6000, 4, DataType::F32, Access::ReadWrite, 0.0f);

    od.AddValue(0x6001, 1, DataType::F32, Access::ReadWrite, 0.1f);
    od.OnWrite(0x6001, 1, [this](std::span<const std::uint8_t> v) {
        Sync();
        if (F32(v) < 0) return SdoAbort::ValueTooLow;
        // Taken in metres-based units and scaled by 1000 into the mechanics' millimetre units.
        mechanics_.SetAccelerationLimit(F32(v) * 1000.0);
        return SdoAbort::None;
    });
    od.AddValue(0x6001, 2, DataType::F32, Access::ReadWrite, 0.01f);
    od.OnWrite(0x6001, 2, [this](std::span<const std::uint8_t> v) {
        Sync();
        if (F32(v) < 0) return SdoAbort::ValueTooLow;
        mechanics_.SetVelocityLimit(F32(v) * 1000.0);
        return SdoAbort::None;
    });
    od.AddValue(0x6001, 3, DataType::F32, Access::ReadWrite, 0.0f);
    od.OnRead(0x6001, 3, [this](Bytes& v) {
        Sync();
        v = Float((mechanics_.TargetMm() + originOffsetMm_) / 1000);
        return SdoAbort::None;
    });
    od.OnWrite(0x6001, 3, [this](std::span<const std::uint8_t> v) {
        Sync();
        // The target is given in motor coordinates and converted back to the armature frame by
        // subtracting the offset.
        mechanics_.SetTarget(F32(v) * 1000.0 - originOffsetMm_);
        return SdoAbort::None;
    });
    ReadOnlyFloat(0x6001, 4, [this] { return (mechanics_.ArmatureMm() + originOffsetMm_) / 1000; });
    od.AddValue(0x6001, 5, DataType::U8, Access::ReadOnly, 0u);
    od.OnRead(0x6001, 5, [this](Bytes& v) {
        Sync();
        v = {static_cast<std::uint8_t>(mechanics_.MoveState())};
        return SdoAbort::None;
    });
    od.AddValue(0x6001, 6, DataType::U8, Access::ReadWrite, 0u);

    // The frequency is taken only while the drive does not hold or vibrate.
    od.AddValue(0x6002, 1, DataType::F32, Access::ReadWrite, 0.0f);
    od.OnWrite(0x6002, 1, [this](std::span<const std::uint8_t> v) {
        Sync();
        const int s = mechanics_.State();
        // States 1 and 2 refuse a new frequency. The accepted range is (0, 200]; a NaN fails `> 0`
        // and is refused as too low.
        if (s == 1 || s == 2) return SdoAbort::DataNotStoredDeviceState;
        if (!(F32(v) > 0)) return SdoAbort::ValueTooLow;
        if (F32(v) > 200) return SdoAbort::ValueTooHigh;
        mechanics_.SetFrequency(F32(v));
        return SdoAbort::None;
    });
    od.AddValue(0x6002, 2, DataType::F32, Access::ReadWrite, 0.0f);
    od.OnWrite(0x6002, 2, [this](std::span<const std::uint8_t> v) {
        Sync();
        if (F32(v) < 0) return SdoAbort::ValueTooLow;
        // At most 0.01 m, which is 10 mm once converted for the mechanics.
        if (F32(v) > 0.01f) return SdoAbort::ValueTooHigh;
        mechanics_.SetAmplitude(F32(v) * 1000.0);
        return SdoAbort::None;
    });
    od.AddValue(0x6002, 4, DataType::U16, Access::ReadOnly, config_.pointsPerCycle);

    // Result block settings and the block itself: the motion's amplitude
    // (metres), in phase with the drive.
    od.AddValue(0x6003, 1, DataType::U8, Access::ReadWrite, 0u);
    od.AddValue(0x6003, 2, DataType::U16, Access::ReadWrite, 16u);
    for (std::uint8_t sub : {5, 7, 8})
        od.AddValue(0x6003, sub, DataType::U8, Access::ReadWrite, 0u);
    od.AddValue(0x6003, 6, DataType::U16, Access::ReadWrite, 0u);
    od.Add(0x6003, 3, DataType::Domain, Access::ReadOnly);
    od.OnRead(0x6003, 3, [this](Bytes& v) {
        Sync();
        // The 20-byte block holds four floats (amplitude in metres, 0, amplitude squared, 0), then
        // the cycle count from 0x6003/2, a zero byte and a signature. The signature is incremented
        // on each read and wraps from 255 to 0.
        const auto a = static_cast<float>(mechanics_.AmplitudeMm() / 1000);
        const float zero = 0, squared = a * a;
        const std::uint16_t cycles = Od().Get<std::uint16_t>(0x6003, 2);
        v.assign(20, 0);
        std::memcpy(v.data() + 0, &a, 4);
        std::memcpy(v.data() + 4, &zero, 4);
        std::memcpy(v.data() + 8, &squared, 4);
        std::memcpy(v.data() + 12, &zero, 4);
        std::memcpy(v.data() + 16, &cycles, 2);
        v[18] = 0;
        v[19] = ++signature_;
        return SdoAbort::None;
    });

    od.AddValue(0x600B, 1, DataType::F32, Access::ReadWrite, 0.0f);
    od.OnWrite(0x600B, 1, [this](std::span<const std::uint8_t> v) {
        // The value is checked before syncing, so a refused write does not advance the mechanics.
        // The limit is compared directly with FollowErrorMm.
        if (F32(v) < 0) return SdoAbort::ValueTooLow;
        Sync();
        followErrorLimit_ = F32(v);
        return SdoAbort::None;
    });
    od.AddValue(0x600B, 2, DataType::F32, Access::ReadWrite, 0.0f);
    od.OnWrite(0x600B, 2, [this](std::span<const std::uint8_t> v) {
        if (F32(v) < 0) return SdoAbort::ValueTooLow;
        Sync();
        mechanics_.SetCurrentLimit(F32(v));
        return SdoAbort::None;
    });
    od.AddValue(0x600E, 0, DataType::Boolean, Access::ReadOnly, 1u);
    od.AddValue(0x6010, 1, DataType::F32, Access::ReadOnly, config_.counterResolution);
    od.AddValue(0x6012, 1, DataType::U8, Access::ReadWrite, 0u);
    od.AddValue(0x6012, 4, DataType::U8, Access::ReadWrite, 0u);
}

// Parameter 36 reads non-zero while the module lives; written 0 (motor off)
// it opens a write of the position controller's settings, 24583 stores them.
void EmulatedMotor::AddControllerSettings() {
    ObjectDictionary& od = Od();
    od.AddValue(0x6005, 0, DataType::U16, Access::ReadWrite, 1u);
    od.OnRead(0x6005, 0, [this](Bytes& v) {
        // Counts 1 to 65535 and then starts again at 1; the first read returns 1, and 0 is never
        // returned.
        alive_ = static_cast<std::uint16_t>(alive_ % 65535 + 1);
        v = ObjectDictionary::Encode(DataType::U16, alive_);
        return SdoAbort::None;
    });
    od.OnWrite(0x6005, 0, [this](std::span<const std::uint8_t> v) {
        Sync();
        const std::uint16_t command = can::GetU16(v, 0);
        // Opening the settings write requires the motor to be off. It starts the pending copy from
        // the stored settings, so any sub left unwritten keeps its value.
        if (command == 0) {
            if (mechanics_.State() != 0) return SdoAbort::DataNotStoredDeviceState;
            settingsOpen_ = true;
            pendingSettings_ = settings_;
            return SdoAbort::None;
        }
        // A store without a prior open is refused. Each successful store commits the pending
        // settings, closes the write and bumps stores_.
        if (command == kStore) {
            if (!settingsOpen_) return SdoAbort::DataNotStoredDeviceState;
            settings_ = pendingSettings_;
            settingsOpen_ = false;
            ++stores_;
            return SdoAbort::None;
        }
        return SdoAbort::InvalidValue;
    });
    for (std::uint8_t sub = 1; sub <= 5; ++sub) {
        od.AddValue(0x6007, sub, DataType::F32, Access::ReadWrite, 0.0f);
        od.OnRead(0x6007, sub, [this, sub](Bytes& v) {
            // Reads return the stored settings, not the pending ones, even while a write is open.
            v = Float(settings_[sub - 1u]);
            return SdoAbort::None;
        });
        od.OnWrite(0x6007, sub, [this, sub](std::span<const std::uint8_t> v) {
            // Writes outside an open settings write are refused; inside one, they touch only the
            // pending copy.
            if (!settingsOpen_) return SdoAbort::DataNotStoredDeviceState;
            pendingSettings_[sub - 1u] = F32(v);
            return SdoAbort::None;
        });
    }
}

// What the module measures: amplitude (peak to peak), position, currents and
// temperatures.
void EmulatedMotor::AddReadings() {
    // Peak to peak, so an amplitude of 2 mm reads as 0.004 m.
    ReadOnlyFloat(0x6013, 1, [this] { return 2 * mechanics_.AmplitudeMm() / 1000; });
    ReadOnlyFloat(0x6013, 2, [this] { return (mechanics_.ArmatureMm() + originOffsetMm_) / 1000; });
    ReadOnlyFloat(0x6013, 3, [this] { return mechanics_.RmsCurrentA(); });
    ReadOnlyFloat(0x6013, 4, [this] { return mechanics_.DriveCurrentA(); });
    ReadOnlyFloat(0x5D01, 4, [this] { return mechanics_.BoardTemperatureC(); });
    ReadOnlyFloat(0x5D01, 12, [this] { return mechanics_.MotorTemperatureC(); });
}

void EmulatedMotor::OnResetApplication() {
    // Syncs first, so the time elapsed before the reset is run on the old state. The reset
    // discards an open settings write but keeps the stored settings and the origin offset.
    Sync();
    faulted_ = false;
    settingsOpen_ = false;
    followErrorRaised_ = false;
    mechanics_.SetState(0);
}

RodState EmulatedMotor::Rod() const {
    // The mechanics move on by being looked at; the object itself is never const.
    auto& self = const_cast<EmulatedMotor&>(*this);
    return self.Synced([](RodMechanics& m) { return m.Rod(); });
}

void EmulatedMotor::RaiseMotorFault(std::uint8_t amplifierCode) {
    // The lock is held across Sync and Fault, so the emergency is raised against mechanics that
    // are up to date. The amplifier code becomes the first argument byte.
    auto g = Guard();
    Sync();
    Fault(MotorEmergency::AmplifierFault, {amplifierCode, 0, 0, 0});
}

void EmulatedMotor::RaiseEncoderFault() {
    auto g = Guard();
    Sync();
    Fault(MotorEmergency::EncoderFault, {});
}

void EmulatedMotor::DropDrive() {
    Synced([](RodMechanics& m) { m.ForceOff(); });
}

void EmulatedMotor::BlockTravel(double lowArmatureMm, double highArmatureMm) {
    Synced([&](RodMechanics& m) { m.SetBlock(lowArmatureMm, highArmatureMm); });
}

void EmulatedMotor::JamRod() {
    // Sets both ends of the block to the current armature position, so the rod can move in neither
    // direction.
    Synced([](RodMechanics& m) { m.SetBlock(m.ArmatureMm(), m.ArmatureMm()); });
}

void EmulatedMotor::FreeRod() {
    Synced([](RodMechanics& m) { m.ClearBlock(); });
}

double EmulatedMotor::ArmatureMm() {
    return Synced([](RodMechanics& m) { return m.ArmatureMm(); });
}

double EmulatedMotor::MotorPositionMm() {
    // The same motor coordinates as 0x6013/2, but in millimetres rather than metres.
    return Synced([this](RodMechanics& m) { return m.ArmatureMm() + originOffsetMm_; });
}

int EmulatedMotor::MotorState() {
    return Synced([](RodMechanics& m) { return m.State(); });
}

double EmulatedMotor::DriveCurrentA() {
    return Synced([](RodMechanics& m) { return m.DriveCurrentA(); });
}

double EmulatedMotor::AmplitudeMm() {
    return Synced([](RodMechanics& m) { return m.AmplitudeMm(); });
}

double EmulatedMotor::FrequencyHz() {
    return Synced([](RodMechanics& m) { return m.Frequency(); });
}

double EmulatedMotor::CurrentLimitA() {
    return Synced([](RodMechanics& m) { return m.CurrentLimit(); });
}

double EmulatedMotor::VelocityLimitMmPerS() {
    return Synced([](RodMechanics& m) { return m.VelocityLimit(); });
}

double EmulatedMotor::MotorTemperatureC() {
    return Synced([](RodMechanics& m) { return m.MotorTemperatureC(); });
}

bool EmulatedMotor::Faulted() {
    // Syncs first, so a temperature limit crossed since the last tick is latched before the flag
    // is read.
    return Synced([this](RodMechanics&) { return faulted_; });
}

std::array<float, 5> EmulatedMotor::ControllerSettings() {
    auto g = Guard();
    // Returns the committed settings; values pending in an open write are not included.
    return settings_;
}

int EmulatedMotor::SettingsStores() {
    auto g = Guard();
    return stores_;
}

}  // namespace vsm::sim
