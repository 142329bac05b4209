/*
 * Emulates a detection module node whose constructor fills the object dictionary; its read and
 * write hooks start and stop the lock-in and thermometer timers and compute replies. While the run
 * flag at 0x6000:1 is set, ScheduleBlock plans one block window from the rod's frequency, and a
 * mid-window timer samples field and temperature. MakeBlock then turns the sample's moment, the
 * coil sensitivity and seeded noise into a 61-byte block, ADC counts and a new-block flag,
 * optionally broadcast on transmit PDOs 1 to 9, while the thermometer feeds PDO 10. Hooks and
 * timers run under the bus lock; the test accessors take it through Guard.
 */
#include "sim/EmulatedDetection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vsm::sim {
namespace {

constexpr std::uint16_t kLockin = 0x6000;
constexpr std::uint16_t kBlock = 0x6004;
constexpr std::uint16_t kNewBlock = 0x6005;
constexpr std::uint16_t kPdosOn = 0x6007;
constexpr std::uint16_t kReference = 0x6008;
constexpr std::uint16_t kAdcCounts = 0x6080;
// Transmit PDO n gets COB-ID kPdoBase[n - 1] + node id; for node 5, PDO 5 is 0x1A5.
constexpr std::uint32_t kPdoBase[10] = {0x180, 0x280, 0x380, 0x480, 0x1A0,
                                        0x2A0, 0x3A0, 0x4A0, 0x1C0, 0x2C0};
// Fifteen 4-byte floats (60 bytes) plus one status byte at offset 60.
constexpr std::size_t kBlockBytes = 61;

Duration Seconds(double s) {
    // duration_cast truncates toward zero, so a fraction of a Duration tick is dropped.
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

void PutF32(Bytes& b, std::size_t at, float v) {
    // Copies in native byte order; the caller keeps at + 4 within b.
    std::memcpy(b.data() + at, &v, sizeof v);
}

// A name or version is replaced only while it still equals the ModuleIdentity default, so values
// set explicitly in the config survive.
ModuleNodeConfig WithIdentity(const EmulatedDetectionConfig& c) {
    ModuleNodeConfig m = c.module;
    const ModuleIdentity defaults;
    if (m.identity.deviceName == defaults.deviceName) m.identity.deviceName = "VSM Module";
    if (m.identity.softwareVersion == defaults.softwareVersion)
        m.identity.softwareVersion =
            EmulatedDetection::SoftwareVersion(c.crossover, c.versionNumber);
    return m;
}

}  // namespace

std::string EmulatedDetection::SoftwareVersion(bool crossover, const std::string& number) {
    return (crossover ? "VSM " : "VSM NO X ") + number;
}

// The base is built before cfg_, so WithIdentity reads config before it is moved; the fixed noise
// seed makes a run's noise repeatable.
EmulatedDetection::EmulatedDetection(EmulatedDetectionConfig config, const IRodSource& rod,
                                     const ISampleEnvironment& environment,
                                     std::unique_ptr<ISampleModel> sample,
                                     SampleDescription description)
    : ModuleNode(WithIdentity(config)),
      cfg_(std::move(config)),
      rod_(rod),
      environment_(environment),
      sample_(std::move(sample)),
      description_(description),
      random_(cfg_.noiseSeed) {
    AddObjects();
    SetPowerOnValues();
}

EmulatedDetection::~EmulatedDetection() {
    // Detached here, before members are destroyed, so the bus cannot call hooks into a
    // half-destroyed object.
    Detach();
}

void EmulatedDetection::AddObjects() {
    ObjectDictionary& od = Od();
    const std::uint8_t node = NodeId();
    od.AddValue(kLockin, 1, DataType::U8, Access::ReadWrite, 0u);
    od.OnWrite(kLockin, 1, [this](std::span<const std::uint8_t> v) {
        // An empty write or a zero first byte counts as stop; a start while already running, or a
        // stop while stopped, changes no timer.
        const bool run = !v.empty() && v[0] != 0;
        if (run && blockTimer_ == 0) {
            // The new value is stored after this hook: the first block comes a
            // period later, so it reads the value then.
            ScheduleBlock();
        } else if (!run && blockTimer_ != 0) {
            StopTimer(blockTimer_);
            blockTimer_ = 0;
            // Stopping also cancels a pending mid-window sample, so a later start begins a clean
            // window.
            StopMidBlock();
        }
        return SdoAbort::None;
    });
    od.AddValue(kLockin, 2, DataType::U16, Access::ReadWrite, 0u);
    od.AddValue(kLockin, 3, DataType::U16, Access::ReadOnly, 0u);
    od.AddValue(kLockin, 4, DataType::U16, Access::ReadWrite, 0u);
    od.OnWrite(kLockin, 4, [this](std::span<const std::uint8_t> v) {
        // Without the crossover the module counts half the motor's cycles.
        const auto preset = static_cast<std::uint16_t>(v.size() >= 2 ? v[0] | v[1] << 8 : v[0]);
        Od().Set<std::uint16_t>(kLockin, 3, cfg_.crossover ? preset : preset / 2);
        return SdoAbort::None;
    });
    od.AddValue(kLockin, 5, DataType::U16, Access::ReadWrite, 0u);
    od.OnRead(kLockin, 5, [this](Bytes& v) {
        // A fitted cable echoes the test level doubled.
        if (cfg_.syncCableFitted && Od().Get<int>(kLockin, 5) != 0) v = {2, 0};
        return SdoAbort::None;
    });
    od.AddValue(0x6001, 1, DataType::U16, Access::ReadWrite, 1u);
    od.AddValue(0x6002, 1, DataType::U16, Access::ReadWrite, 1u);
    od.Add(0x6003, 1, DataType::Domain, Access::ReadOnly, Bytes(8));
    od.Add(0x6003, 2, DataType::Domain, Access::ReadOnly, Bytes(8));
    od.Add(kBlock, 1, DataType::Domain, Access::ReadOnly, Bytes(kBlockBytes));
    od.OnRead(kBlock, 1, [this](Bytes&) {
        // Reading the block clears the new-block flag, so 0x6005:1 is nonzero only while an unread
        // block is waiting.
        Od().Set<std::uint8_t>(kNewBlock, 1, 0);
        return SdoAbort::None;
    });
    od.Add(kBlock, 2, DataType::Domain, Access::ReadOnly, Bytes(8));
    od.Add(kBlock, 3, DataType::Domain, Access::ReadOnly, Bytes(16));
    od.AddValue(kBlock, 4, DataType::U16, Access::ReadOnly, 0u);
    od.AddValue(kBlock, 255, DataType::U8, Access::ReadOnly, cfg_.rawBlockVersion);
    od.AddValue(kNewBlock, 1, DataType::Boolean, Access::ReadWrite, 0u);
    od.AddValue(kPdosOn, 1, DataType::U8, Access::ReadWrite, 0u);
    od.AddValue(kReference, 1, DataType::F32, Access::ReadWrite, 0.0f);
    od.AddValue(kReference, 4, DataType::U8, Access::ReadWrite, 0u);
    od.AddValue(0x6010, 1, DataType::F32, Access::ReadWrite, 10000.0f);
    od.AddValue(0x6010, 2, DataType::F32, Access::ReadWrite, 0.0f);
    if (cfg_.fluxJumpObject) od.AddValue(0x6011, 1, DataType::U8, Access::ReadWrite, 0u);
    od.AddValue(0x6020, 0, DataType::U8, Access::ReadWrite, 0u);
    od.OnWrite(0x6020, 0, [this](std::span<const std::uint8_t> v) {
        if (!v.empty() && v[0] != 0 && thermTimer_ == 0) StartThermometer();
        if ((v.empty() || v[0] == 0) && thermTimer_ != 0) {
            StopTimer(thermTimer_);
            thermTimer_ = 0;
        }
        return SdoAbort::None;
    });
    for (std::uint8_t sub : {1, 2, 3, 5})
        od.AddValue(0x6021, sub, DataType::F32, Access::ReadWrite, 0.0f);
    od.AddValue(0x6021, 4, DataType::U8, Access::ReadWrite, 0u);
    od.AddValue(0x6040, 2, DataType::F32, Access::ReadOnly, -1.0f);
    od.OnRead(0x6040, 2, [this](Bytes& v) {
        const bool on = Od().Get<int>(0x6020, 0) != 0;
        const double t = environment_.TemperatureK();
        // Without a configured curve, the resistance is linear in temperature, e.g. 300 K gives
        // 100 × (1 + 0.00385 × 26.85) ≈ 110.34; -1 is reported while 0x6020:0 is zero.
        const double r =
            cfg_.coilResistance ? cfg_.coilResistance(t) : 100 * (1 + 0.00385 * (t - 273.15));
        v = ObjectDictionary::Encode(DataType::F32, on ? r : -1.0);
        return SdoAbort::None;
    });
    od.AddValue(kAdcCounts, 1, DataType::U16, Access::ReadOnly, 0u);
    od.AddValue(kAdcCounts, 2, DataType::U16, Access::ReadOnly, 0u);
    for (int n = 1; n <= 10; ++n) DefineTpdo(n, kPdoBase[n - 1] + node);
}

// Runs from the constructor and on NMT reset node: it restores the run flag, a cycle count of 40,
// the flags and gains, and cancels every block, mid-window and thermometer timer.
void EmulatedDetection::SetPowerOnValues() {
    ObjectDictionary& od = Od();
    od.Set<std::uint8_t>(kLockin, 1, 0);
    od.Set<std::uint16_t>(kLockin, 2, 40);
    od.Set<std::uint8_t>(kNewBlock, 1, 0);
    od.Set<std::uint8_t>(kPdosOn, 1, 0);
    od.Set<std::uint8_t>(0x6020, 0, 0);
    od.Set<std::uint16_t>(0x6001, 1, 1);
    od.Set<std::uint16_t>(0x6002, 1, 1);
    if (blockTimer_ != 0) StopTimer(blockTimer_);
    if (thermTimer_ != 0) StopTimer(thermTimer_);
    blockTimer_ = thermTimer_ = 0;
    StopMidBlock();
}

void EmulatedDetection::OnResetApplication() {
    SetPowerOnValues();
}

void EmulatedDetection::InjectOverload(int blocks) {
    // Sets how many of the coming blocks report overload, whatever their level; each block counts
    // one off.
    auto g = Guard();
    overloads_ = blocks;
}

void EmulatedDetection::InjectBadSignature(int blocks) {
    // Sets how many of the coming PDO sets echo a wrong signature; it counts down only when PDOs
    // are actually sent.
    auto g = Guard();
    badSignatures_ = blocks;
}

EmulatedBlock EmulatedDetection::LastBlock() const {
    auto g = Guard();
    return last_;
}

int EmulatedDetection::BlocksMade() const {
    auto g = Guard();
    return blocks_;
}

double EmulatedDetection::SampleHeight(const RodState& rod) const {
    // The description's own offset wins over the config default.
    return rod.holderHeightMm + description_.offsetMm.value_or(cfg_.defaultSampleOffsetMm);
}

// One block per `cycles` periods of the vibration (or of the reference when
// the rod stands still), planned afresh each time so a new frequency or cycle
// count applies from the next block.
void EmulatedDetection::ScheduleBlock() {
    const RodState rod = rod_.Rod();
    double f = rod.frequencyHz;
    // Falls back to the reference frequency at 0x6008:1, then to 40 Hz; 40 cycles at 40 Hz gives a
    // 1 s block with the mid sample at 0.5 s.
    if (f <= 0) f = Od().Get<double>(kReference, 1);
    if (f <= 0) f = 40;
    const int cycles = std::max(1, Od().Get<int>(kLockin, 2));
    // A block averages over its window: the field and temperature of its
    // middle stand for it (exact for a steady sweep).
    StopMidBlock();
    midTimer_ = StartTimer(Seconds(cycles / f / 2), Duration::zero(), [this](Duration) {
        midTimer_ = 0;
        midBlock_ = {environment_.FieldOe(), environment_.TemperatureK()};
    });
    blockTimer_ = StartTimer(Seconds(cycles / f), Duration::zero(), [this](Duration now) {
        blockTimer_ = 0;
        MakeBlock(now);
        // Rescheduling re-reads the rod and the cycle count, and happens only while the run flag
        // is still set.
        if (Od().Get<int>(kLockin, 1) != 0) ScheduleBlock();
    });
}

void EmulatedDetection::StopMidBlock() {
    if (midTimer_ != 0) StopTimer(midTimer_);
    midTimer_ = 0;
    midBlock_.reset();
}

void EmulatedDetection::MakeBlock(Duration /*now*/) {
    ObjectDictionary& od = Od();
    const RodState rod = rod_.Rod();
    // Unlike ScheduleBlock, the reference frequency is not consulted here: a still rod counts as
    // 40 Hz.
    const double f = rod.frequencyHz > 0 ? rod.frequencyHz : 40;
    const int cycles = std::max(1, od.Get<int>(kLockin, 2));
    const auto [field, temperature] =
        midBlock_.value_or(std::pair{environment_.FieldOe(), environment_.TemperatureK()});
    midBlock_.reset();
    const double moment = sample_ ? sample_->Moment(field, temperature) : 0;
    const double height = SampleHeight(rod);
    const double sensitivity = RelativeSensitivity(cfg_.coil, height - cfg_.coilCentreHeightMm);

    const double phase = cfg_.motorPhaseDegrees * std::numbers::pi / 180;
    const Phasor motorMm = std::polar(rod.amplitudeMm, phase);
    // The gain at 0x6001:1, at least 1, gives the range as a rounded decade: 100 gives 2, 1 gives
    // 0.
    const double factor = std::max(1.0, static_cast<double>(od.Get<int>(0x6001, 1)));
    ChainState state;
    state.amplitudeMm = motorMm;
    state.frequencyHz = f;
    state.gainRange = std::round(std::log10(factor));
    state.crossover = cfg_.crossover;
    state.sampleTemperatureK = temperature;

    // Noise of this block's length; a noiseless sample makes a noiseless instrument.
    const double seconds = cycles / f;
    const double rms =
        description_.noise > 0
            ? std::hypot(description_.noise, cfg_.instrumentNoise) / std::sqrt(seconds)
            : 0;
    std::normal_distribution<double> gauss(0, 1);
    // Two independent draws: one added to the in-phase signal, one forming the quadrature part.
    const double inPhase = rms * gauss(random_), quadrature = rms * gauss(random_);
    // A still rod induces nothing: only the noise is left.
    const double signal = rod.amplitudeMm > 0 ? moment * sensitivity : 0;
    const Phasor coil = CoilVoltsForMoment(signal + inPhase, quadrature, cfg_.calibration, state);
    const Phasor raw = coil * cfg_.calibration.preampGain;
    const double perVolt = std::abs(VoltsToMomentFactor(cfg_.calibration, state));
    // The noise of a single cycle in raw volts, which the squared sums in v[6] and v[7] include;
    // it is 0 when the volts-to-moment factor is 0.
    const double cycleRms = perVolt > 0 ? rms * std::sqrt(static_cast<double>(cycles)) / perVolt *
                                              cfg_.calibration.preampGain
                                        : 0;

    std::uint8_t status = 0;
    const double adcVolts = std::abs(raw) * factor;
    // 0x05 is set when the amplified peak exceeds the ADC range or an injected overload is
    // pending.
    if (adcVolts > cfg_.maxAdcVoltage || overloads_ > 0) status |= 0x05;  // overload, railed
    if (overloads_ > 0) --overloads_;
    const double count =
        std::min(std::round(adcVolts / cfg_.maxAdcVoltage * cfg_.midAdcCounts), cfg_.midAdcCounts);
    // The peak alternates in sign; a negative one reads folded above the middle.
    const bool negative = (blocks_ % 2) == 1;
    const auto adcCount =
        static_cast<std::uint16_t>(negative && count > 0 ? cfg_.maxAdcCounts + 1 - count : count);

    const Phasor motorM = motorMm * 1e-3;
    // Layout: raw in-phase and quadrature, motor phasor in metres, their squares (raw ones plus
    // noise), then raw and motor cross products; slots 2, 3, 8, 9 and 13 stay 0.
    const std::array<float, 15> v = {
        static_cast<float>(raw.real()),
        static_cast<float>(raw.imag()),
        0.0f,
        0.0f,
        static_cast<float>(motorM.real()),
        static_cast<float>(motorM.imag()),
        static_cast<float>(raw.real() * raw.real() + cycleRms * cycleRms),
        static_cast<float>(raw.imag() * raw.imag() + cycleRms * cycleRms),
        0.0f,
        0.0f,
        static_cast<float>(motorM.real() * motorM.real()),
        static_cast<float>(motorM.imag() * motorM.imag()),
        static_cast<float>(raw.real() * raw.imag()),
        0.0f,
        static_cast<float>(motorM.real() * motorM.imag()),
    };
    Bytes block(kBlockBytes);
    for (std::size_t i = 0; i < v.size(); ++i) PutF32(block, 4 * i, v[i]);
    block[60] = status;
    od.SetRaw(kBlock, 1, block);
    Bytes extremes(16);
    const auto peak = static_cast<std::int32_t>(count);
    // Four native-order int32 values: the negative and positive peaks, then two zeros.
    const std::int32_t ext[4] = {-peak, peak, 0, 0};
    std::memcpy(extremes.data(), ext, sizeof ext);
    od.SetRaw(kBlock, 3, extremes);
    // Clipped so the cycle count fits the U16 object.
    od.Set<std::uint16_t>(kBlock, 4, static_cast<std::uint16_t>(std::min(cycles, 65535)));
    od.Set<std::uint16_t>(kAdcCounts, 1, adcCount);
    od.Set<std::uint16_t>(kAdcCounts, 2, 0);
    // The flag is raised last, after the block and counts are stored.
    od.Set<std::uint8_t>(kNewBlock, 1, 1);

    ++blocks_;
    last_ = EmulatedBlock{blocks_, moment, sensitivity, height, coil, motorMm, f, cycles, status};
    // Sent only when 0x6007:1 is nonzero; SendTpdo may still drop each frame, and its result is
    // ignored.
    if (od.Get<int>(kPdosOn, 1) != 0)
        SendPdos(v, status, static_cast<std::uint16_t>(std::min(cycles, 65535)), adcCount);
}

void EmulatedDetection::SendPdos(const std::array<float, 15>& v, std::uint8_t status,
                                 std::uint16_t cycles, std::uint16_t count) {
    // The low byte of the block count, already incremented, e.g. block 257 signs 1.
    const auto signature = static_cast<std::uint8_t>(blocks_ & 0xFF);
    auto pair = [](float a, float b) {
        std::array<std::uint8_t, 8> d{};
        std::memcpy(d.data(), &a, 4);
        std::memcpy(d.data() + 4, &b, 4);
        return d;
    };
    // Signature, status, little-endian cycle count, two zero bytes, then the little-endian ADC
    // count.
    const std::array<std::uint8_t, 8> first = {signature,
                                               status,
                                               static_cast<std::uint8_t>(cycles),
                                               static_cast<std::uint8_t>(cycles >> 8),
                                               0,
                                               0,
                                               static_cast<std::uint8_t>(count),
                                               static_cast<std::uint8_t>(count >> 8)};
    SendTpdo(1, first);
    SendTpdo(2, pair(v[0], v[1]));
    SendTpdo(3, pair(v[2], v[3]));
    SendTpdo(4, pair(v[4], v[5]));
    SendTpdo(5, pair(v[6], v[7]));
    SendTpdo(6, pair(v[8], v[9]));
    SendTpdo(7, pair(v[10], v[11]));
    // PDO 8 pairs v[12] with v[14]; v[13] travels alone in PDO 9.
    SendTpdo(8, pair(v[12], v[14]));
    std::uint8_t echoed = signature;
    if (badSignatures_ > 0) {
        --badSignatures_;
        echoed = static_cast<std::uint8_t>(signature + 1);
    }
    std::array<std::uint8_t, 8> last{};
    std::memcpy(last.data(), &v[13], 4);
    // Byte 4 echoes the signature, one higher while a bad signature is injected, so a receiver can
    // match PDO 9 to PDO 1.
    last[4] = echoed;
    SendTpdo(9, last);
}

void EmulatedDetection::StartThermometer() {
    // The first reading goes out 533 ms after start, then one every 533 ms.
    thermTimer_ = StartTimer(Milliseconds(533), Milliseconds(533), [this](Duration) {
        Bytes r;
        Od().Read(0x6040, 2, r);
        std::array<std::uint8_t, 8> d{};
        // Up to 4 bytes of the reading are copied; the remaining bytes of the PDO stay zero.
        std::memcpy(d.data(), r.data(), std::min<std::size_t>(r.size(), 4));
        SendTpdo(10, d);
    });
}

}  // namespace vsm::sim
