/*
 * Drives the VSM module over CAN through a parameter table. Typed reads and writes keep a cache
 * that mirrors each value written or read, guarded by cacheMutex_. Result blocks come either from
 * an SDO read of the result parameter or from the blocks the CAN layer's results store collects.
 * Both paths run through ScaleBlock into the cache and reach the caller through FillFromCache.
 * When the VSM module is simulated, writes only touch the cache and SimulateBlock fills it from
 * the field, temperature and motor values. Initialize brings the node up, reads its identity,
 * creates the PDOs and starts it in step with the motor's sync counter; Finalize takes it down
 * again.
 */
#include "can/TVsm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "can/CanBytes.h"
#include "can/VsmSimulation.h"
#include "config/SystemSettings.h"
#include "core/SimBit.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

// Base identifiers of the ten PDOs Initialize creates; the node number is added to each.
constexpr std::uint32_t kPdoBase[10] = {0x180, 0x280, 0x380, 0x480, 0x1A0,
                                        0x2A0, 0x3A0, 0x4A0, 0x1C0, 0x2C0};
// Length of a full result block read over SDO: fifteen 4-byte floats, then one status byte at
// offset 60.
constexpr std::size_t kBlockBytes = 61;

// Result codes after which ReadRaw repeats a read once; any other code is returned as it is.
bool Retryable(int code) {
    return code == 10 || code == -38;
}

// The trace line's tail for a value of `type`.
std::string ValueText(SdoType type, const std::uint8_t* d, std::uint16_t length) {
    // The type tag is followed by the value, or by nothing when fewer bytes arrived than the type
    // holds; for example, a one-byte U16 answer gives "U16: ".
    const std::span<const std::uint8_t> b(d, length);
    switch (type) {
        case SdoType::Boolean:
            return "B8: " + (length >= 1 ? std::to_string(d[0]) : std::string());
        case SdoType::U8:
            return "U8: " + (length >= 1 ? std::to_string(d[0]) : std::string());
        case SdoType::U16:
            return "U16: " + (length >= 2 ? std::to_string(GetU16(b, 0)) : std::string());
        case SdoType::U32:
            return "U32: " + (length >= 4 ? std::to_string(GetU32(b, 0)) : std::string());
        case SdoType::Float:
            return "S32: " + (length >= 4 ? FormatGeneral(GetF32(b, 0)) : std::string());
        case SdoType::Domain:
            break;
    }
    // Domains fall through to here and show only their byte count, for example "Dom: 12".
    return "Dom: " + std::to_string(length);
}

// Field i comes from offset 4*i in the order of the array, so iqmotsqr sits at 56. The fields the
// stream path fills (timestamp, cycles, signature) keep their defaults.
TVsmResults DecodeBlock(const std::array<std::uint8_t, 256>& d) {
    const std::span<const std::uint8_t> b(d.data(), kBlockBytes);
    TVsmResults r;
    float* const fields[15] = {&r.i1mean,   &r.q1mean,  &r.i2mean, &r.q2mean, &r.imotmean,
                               &r.qmotmean, &r.i1sqr,   &r.q1sqr,  &r.i2sqr,  &r.q2sqr,
                               &r.imotsqr,  &r.qmotsqr, &r.iq1sqr, &r.iq2sqr, &r.iqmotsqr};
    for (std::size_t i = 0; i < 15; ++i) *fields[i] = GetF32(b, 4 * i);
    r.status = b[60];
    return r;
}

}  // namespace

// Registers this object with the results store as its parameter cache; the destructor removes the
// registration again.
TVsm::TVsm(TVsmInputs inputs) : in_(std::move(inputs)), random_(in_.simulationSeed) {
    DeviceName = "Veltrix " + ModuleName + " Module";
    in_.can.Results().SetVsmParameterCache(this);
}

TVsm::~TVsm() {
    in_.can.Results().SetVsmParameterCache(nullptr);
}

bool TVsm::Simulated() const {
    return (in_.simulationFlags.load() & SimBit::VsmModule) != 0;
}

// A board handle of 0 means no CAN card, and every transfer then returns kNoCard.
bool TVsm::NoCard() const {
    return in_.can.BoardHandle() == 0;
}

// Parameters outside the cache read as 0 and are ignored on write, so callers need no bounds
// check; each access holds cacheMutex_.
double TVsm::Cached(int param) const {
    if (param < 0 || param >= VsmParam::CacheSize) return 0;
    std::lock_guard lock(cacheMutex_);
    return cache_[static_cast<std::size_t>(param)];
}

void TVsm::SetCache(int param, double value) {
    if (param < 0 || param >= VsmParam::CacheSize) return;
    std::lock_guard lock(cacheMutex_);
    cache_[static_cast<std::size_t>(param)] = value;
}

// The cache write offered through the registration made in the constructor; it is the same as
// SetCache.
void TVsm::CacheParameter(int number, double value) {
    SetCache(number, value);
}

// --- Typed access ---------------------------------------------------------------

int TVsm::SendSDO(int param, double value) {
    const VsmParameter* p = FindVsmParameter(param);
    if (!p) return kNotInTable;
    if (NoCard()) return kNoCard;
    // The cache takes the value before the transfer, so it holds the requested value even when the
    // write fails. Under simulation this is the whole write.
    SetCache(param, value);
    if (Simulated()) return kOk;
    std::array<std::uint8_t, 256> d{};
    std::uint16_t length = 0;
    // Packs the value into the type's width: booleans become 255 or 0, integers are truncated by
    // the cast (3.7 to a U8 sends 3), and floats are narrowed to single precision.
    switch (p->type) {
        case SdoType::Boolean:
            d[0] = value != 0 ? 255 : 0;
            length = 1;
            break;
        case SdoType::U8:
            d[0] = static_cast<std::uint8_t>(value);
            length = 1;
            break;
        case SdoType::U16: {
            const auto v = static_cast<std::uint16_t>(value);
            std::memcpy(d.data(), &v, 2);
            length = 2;
            break;
        }
        case SdoType::U32: {
            const auto v = static_cast<std::uint32_t>(value);
            std::memcpy(d.data(), &v, 4);
            length = 4;
            break;
        }
        case SdoType::Float: {
            const auto v = static_cast<float>(value);
            std::memcpy(d.data(), &v, 4);
            length = 4;
            break;
        }
        // A domain write sends domainLength bytes of the zeroed buffer; the value itself is not
        // encoded.
        case SdoType::Domain:
            length = p->domainLength;
            break;
    }
    // The trace text of the packed bytes goes with the write.
    return in_.can.WriteModuleSDO(canId_, p->index, p->subindex, length, d.data(), CanTraceBit::Vsm,
                                  ValueText(p->type, d.data(), length));
}

// A read of the module, repeated once when the library says it may succeed.
int TVsm::ReadRaw(int param, std::array<std::uint8_t, 256>& data, std::uint16_t& length) {
    const VsmParameter* p = FindVsmParameter(param);
    if (!p) return kNotInTable;
    const SdoType type = p->type;
    // The trace text is handed over as a function of the bytes received, using this parameter's
    // type.
    const auto text = [type](const std::uint8_t* d, std::uint16_t n) {
        return ValueText(type, d, n);
    };
    int r =
        in_.can.ReadModuleSDO(canId_, p->index, p->subindex, length, data, CanTraceBit::Vsm, text);
    // Only one retry: the first failure is traced with the retry label, and the second attempt's
    // result is returned whatever it is.
    if (Retryable(r)) {
        in_.can.FinishSdo("SdoRd retry:  ", canId_, p->index, p->subindex, length,
                          static_cast<std::int16_t>(r), 0, true, nullptr, CanTraceBit::Vsm);
        r = in_.can.ReadModuleSDO(canId_, p->index, p->subindex, length, data, CanTraceBit::Vsm,
                                  text);
    }
    return r;
}

int TVsm::ReadSDO(int param, double& value) {
    const VsmParameter* p = FindVsmParameter(param);
    // Domains have no numeric value and are reported as not in the table.
    if (!p || p->type == SdoType::Domain) return kNotInTable;
    if (NoCard()) return kNoCard;
    // The value starts as the cached one, so a simulated read returns the last value written.
    value = Cached(param);
    if (Simulated()) {
        // In simulation, each NewBlock read while Run is 1 produces a fresh block and reports 1.
        if (param == VsmParam::NewBlock && Cached(VsmParam::Run) == 1) {
            SimulateBlock();
            value = 1;
        }
        return kOk;
    }
    std::array<std::uint8_t, 256> d{};
    std::uint16_t length = 0;
    const int r = ReadRaw(param, d, length);
    if (r != 0) return r;
    // The span covers the whole 256-byte buffer rather than the received length, so a short answer
    // decodes the zeros after it instead of failing.
    const std::span<const std::uint8_t> b(d.data(), d.size());
    switch (p->type) {
        case SdoType::Boolean:
        case SdoType::U8:
            value = d[0];
            break;
        case SdoType::U16:
            value = GetU16(b, 0);
            break;
        case SdoType::U32:
            value = GetU32(b, 0);
            break;
        case SdoType::Float:
            value = GetF32(b, 0);
            break;
        case SdoType::Domain:
            return kNotInTable;
    }
    // Without crossover the sync counter is doubled before it is returned and cached; for example,
    // a reading of 64 becomes 128.
    if (param == VsmParam::SyncCounter && !in_.systemData.VsmCrossover) value *= 2;
    SetCache(param, value);
    return kOk;
}

// The int takes whatever the double overload left: unchanged on table or card errors, the cached
// value when the transfer failed.
int TVsm::ReadSDO(int param, int& value) {
    double v = value;
    const int r = ReadSDO(param, v);
    value = static_cast<int>(v);
    return r;
}

// The text ends at the first zero byte within the received length. On failure or in simulation the
// text is left unchanged.
int TVsm::ReadSDO(int param, std::string& text) {
    const VsmParameter* p = FindVsmParameter(param);
    if (!p || p->type != SdoType::Domain) return kNotInTable;
    if (NoCard()) return kNoCard;
    if (Simulated()) return kOk;
    std::array<std::uint8_t, 256> d{};
    std::uint16_t length = 0;
    const int r = ReadRaw(param, d, length);
    if (r == 0) text = TextUpToZero(std::span<const std::uint8_t>(d.data(), length));
    return r;
}

// Only AdcExtremes is accepted. The first 16 bytes are copied raw into Buf; a shorter answer
// returns kShortBlock and leaves the buffer untouched.
int TVsm::ReadSDO(int param, TVsmAdcBuffer& buffer) {
    if (param != VsmParam::AdcExtremes) return kNotInTable;
    if (NoCard()) return kNoCard;
    if (Simulated()) return kOk;
    std::array<std::uint8_t, 256> d{};
    std::uint16_t length = 0;
    const int r = ReadRaw(param, d, length);
    if (r != 0) return r;
    if (length < 16) return kShortBlock;
    std::memcpy(buffer.Buf, d.data(), 16);
    return kOk;
}

// --- Result blocks ---------------------------------------------------------------

double TVsm::Fold(double count) const {
    // Counts above MidADCCounts are folded back. For example, with Max 4095 and Mid 2047, a count
    // of 4000 becomes 96.
    const TVsmCalibration& v = in_.calibration.Vsm;
    return count > v.MidADCCounts ? v.MaxADCCounts + 1 - count : count;
}

// The block as the module sent it, scaled to volts at the coil and mm of the
// motor, into the cache.
void TVsm::ScaleBlock(const TVsmResults& raw, bool sdoPath) {
    namespace P = VsmParam;
    const bool twoAxis = in_.systemData.TwoAxis != 0;
    const double g = Cached(P::GainCh1);
    // Preamp gains of zero or below count as 1, so the divisions below never divide by zero.
    const double gain = in_.calibration.Preamp.Gain > 0 ? in_.calibration.Preamp.Gain : 1;
    const double gain2 = in_.calibration.Preamp.Gain_ch2 > 0 ? in_.calibration.Preamp.Gain_ch2 : 1;

    // AdcSignal is the magnitude of channel 1's mean times the gain factor; for example, i 3, q 4
    // and factor 10 give 50. It is 0 when the factor is not positive.
    SetCache(P::AdcSignal, g > 0 ? std::hypot(raw.i1mean, raw.q1mean) * g : 0);
    double count = 0;
    // The count is read from the module here. ReadSDO caches the raw count, which the folded one
    // then replaces; a failed read leaves the previous entry.
    if (ReadSDO(P::AdcCount1, count) == 0) SetCache(P::AdcCount1, Fold(count));
    SetCache(P::I1, raw.i1mean / gain);
    SetCache(P::Q1, raw.q1mean / gain);
    // Squared terms are divided by the squared gain; the cross term is stored unscaled.
    SetCache(P::I1Sqr, raw.i1sqr / (gain * gain));
    SetCache(P::Q1Sqr, raw.q1sqr / (gain * gain));
    SetCache(P::IQ1Sqr, raw.iq1sqr);

    // The second count is read on two-axis systems, and on the stream path in every case.
    if (twoAxis || !sdoPath) {
        double count2 = 0;
        if (ReadSDO(P::AdcCount2, count2) == 0) SetCache(P::AdcCount2, Fold(count2));
    }
    if (twoAxis) {
        SetCache(P::AdcSignal2, g > 0 ? std::hypot(raw.i2mean, raw.q2mean) * g : 0);
        SetCache(P::I2, raw.i2mean / gain2);
        SetCache(P::Q2, raw.q2mean / gain2);
        SetCache(P::I2Sqr, raw.i2sqr / (gain2 * gain2));
        SetCache(P::Q2Sqr, raw.q2sqr / (gain2 * gain2));
        SetCache(P::IQ2Sqr, raw.iq2sqr);
    } else {
        // On one axis the second channel's results are zeroed. On the SDO path, AdcSignal2 and
        // AdcCount2 keep their previous values.
        for (int p : {P::I2, P::Q2, P::I2Sqr, P::Q2Sqr, P::IQ2Sqr}) SetCache(p, 0);
        if (!sdoPath) {
            SetCache(P::AdcSignal2, 0);
            SetCache(P::AdcCount2, 0);
        }
    }
    // Motor terms: means and the cross term are multiplied by 1000, squares by 1e6, the same
    // factors the motor result decoding uses.
    SetCache(P::IMot, raw.imotmean * 1000.0);
    SetCache(P::QMot, raw.qmotmean * 1000.0);
    SetCache(P::IMotSqr, raw.imotsqr * 1e6);
    SetCache(P::QMotSqr, raw.qmotsqr * 1e6);
    SetCache(P::IQMotSqr, raw.iqmotsqr * 1000.0);
    SetCache(P::Status, raw.status);
}

// The record is built from the cache, not from the block, so a failed read still hands out the
// last good values, narrowed to float. The second-axis fields are 0 on one axis, except AdcCount2
// on the stream path. The timestamp is filled only on the stream path.
void TVsm::FillFromCache(TVsmResults& r, bool sdoPath) const {
    namespace P = VsmParam;
    const auto f = [this](int p) { return static_cast<float>(Cached(p)); };
    r.i1mean = f(P::I1);
    r.q1mean = f(P::Q1);
    r.i1sqr = f(P::I1Sqr);
    r.q1sqr = f(P::Q1Sqr);
    r.iq1sqr = f(P::IQ1Sqr);
    r.imotmean = f(P::IMot);
    r.qmotmean = f(P::QMot);
    r.imotsqr = f(P::IMotSqr);
    r.qmotsqr = f(P::QMotSqr);
    r.iqmotsqr = f(P::IQMotSqr);
    r.status = static_cast<std::uint8_t>(Cached(P::Status));
    r.AdcSignal = f(P::AdcSignal);
    r.AdcCount = f(P::AdcCount1);
    r.signature = static_cast<std::int32_t>(Cached(P::Signature));
    r.cycles = static_cast<std::int32_t>(Cached(P::LastCycles));
    const bool twoAxis = in_.systemData.TwoAxis != 0;
    r.i2mean = twoAxis ? f(P::I2) : 0;
    r.q2mean = twoAxis ? f(P::Q2) : 0;
    r.i2sqr = twoAxis ? f(P::I2Sqr) : 0;
    r.q2sqr = twoAxis ? f(P::Q2Sqr) : 0;
    r.iq2sqr = twoAxis ? f(P::IQ2Sqr) : 0;
    r.AdcSignal2 = twoAxis ? f(P::AdcSignal2) : 0;
    r.AdcCount2 = twoAxis || !sdoPath ? f(P::AdcCount2) : 0;
    if (!sdoPath) r.timestamp = Cached(P::TimeStamp);
}

int TVsm::ReadSDO(int param, TVsmResults& results) {
    if (param != VsmParam::ResultBlock) return kNotInTable;
    if (NoCard()) return kNoCard;
    // NewBlock is cleared first, so the block counts as taken even if the read then fails.
    SetCache(VsmParam::NewBlock, 0);
    if (!Simulated()) {
        std::array<std::uint8_t, 256> d{};
        std::uint16_t length = 0;
        // A failed or short read stores nothing: the cache keeps the last block.
        const int r = ReadRaw(param, d, length);
        if (r != 0) {
            FillFromCache(results, true);
            return r;
        }
        if (length < kBlockBytes) {
            FillFromCache(results, true);
            return kShortBlock;
        }
        ScaleBlock(DecodeBlock(d), true);
        // The block carries no cycle count of its own; without it the
        // measurement would count no cycles.
        double cycles = 0;
        // The result is ignored: a failed read leaves LastCycles at its previous value.
        ReadSDO(VsmParam::LastCycles, cycles);
    }
    // In simulation this hands out whatever SimulateBlock last put in the cache.
    FillFromCache(results, true);
    return kOk;
}

int TVsm::ReadResults(TVsmResults& results) {
    // 1 means no new block: the results store had none, or the simulation is not running. The
    // record is still filled from the cache.
    int result = 1;
    if (!Simulated()) {
        TVsmResults block;
        if (in_.can.Results().TakeLatestVsmResults(block)) {
            ScaleBlock(block, false);
            // Only the stream block carries the time stamp, cycle count and signature.
            SetCache(VsmParam::TimeStamp, block.timestamp);
            SetCache(VsmParam::LastCycles, block.cycles);
            SetCache(VsmParam::Signature, block.signature);
            result = 0;
        }
    } else if (Cached(VsmParam::Run) == 1) {
        SimulateBlock();
        result = 0;
    }
    FillFromCache(results, false);
    return result;
}

void TVsm::SimulateBlock() {
    namespace P = VsmParam;
    VsmSimulationInput s;
    // Missing providers count as zero field, zero offset and 300 K.
    s.fieldOe = in_.field ? in_.field() : 0;
    s.fieldOffsetOe = in_.fieldOffset ? in_.fieldOffset() : 0;
    s.temperatureK = in_.temperature ? in_.temperature() : 300;
    s.amplitudeMm = in_.motor.CachedAmplitudeMm();
    s.frequencyHz = in_.motor.CachedFrequencyHz();
    s.gainFactor = Cached(P::GainCh1);
    // At least one cycle, so a Cycles entry of 0 still simulates a block.
    s.cycles = std::max(1, static_cast<int>(Cached(P::Cycles)));
    const VsmSimulatedBlock b = SimulateVsmBlock(s, in_.calibration, random_);
    SetCache(P::I1, b.signal.real());
    SetCache(P::Q1, b.signal.imag());
    SetCache(P::I1Sqr, b.i1sqr);
    SetCache(P::Q1Sqr, b.q1sqr);
    SetCache(P::IQ1Sqr, b.iq1sqr);
    SetCache(P::IMot, b.motor.real());
    SetCache(P::QMot, b.motor.imag());
    SetCache(P::IMotSqr, b.imotsqr);
    SetCache(P::QMotSqr, b.qmotsqr);
    SetCache(P::IQMotSqr, b.iqmotsqr);
    SetCache(P::AdcSignal, b.adcSignal);
    // The count is capped at MidADCCounts, the fold point.
    SetCache(P::AdcCount1, std::min(b.adcCount, in_.calibration.Vsm.MidADCCounts));
    // Status is 1 when the simulated signal exceeds MaxADCVoltage, else 0.
    SetCache(P::Status, b.adcSignal > in_.calibration.Vsm.MaxADCVoltage ? 1 : 0);
    SetCache(P::LastCycles, s.cycles);
    // The signature counts blocks modulo 256; for example, 255 is followed by 0.
    SetCache(P::Signature, static_cast<int>(Cached(P::Signature) + 1) & 0xFF);
    // NewBlock is set last, after every value of the block is in the cache.
    SetCache(P::NewBlock, 1);
}

// --- Bring-up and settings ----------------------------------------------------------

int TVsm::Fail(const std::string& suffix, int code) {
    // Puts the failing step in the status text and passes the code through, so each step can
    // return Fail(step, code).
    in_.can.ErrorStatus(StatusLevel::Error,
                        "Unable to initialize " + ModuleName + " module (" + suffix + ")");
    return code;
}

// Zeros Run, both cycle counts, channel 1 and the motor results; the second-axis entries are not
// touched.
void TVsm::ClearResultCache() {
    namespace P = VsmParam;
    for (int p : {P::Run, P::Cycles, P::LastCycles, P::I1, P::Q1, P::I1Sqr, P::Q1Sqr, P::IMot,
                  P::QMot, P::IMotSqr, P::QMotSqr})
        SetCache(p, 0);
}

int TVsm::Initialize(int canId) {
    namespace P = VsmParam;
    TSystemData& sd = in_.systemData;
    // canId_ is set first, because every transfer below addresses it.
    canId_ = canId;
    DeviceName = "Veltrix " + ModuleName + " Module";
    HardwareVersion = SoftwareVersion = "unknown";
    // Crossover is assumed until the software version says otherwise.
    sd.VsmCrossover = true;
    sd.AdcFirmware = 0;

    // Simulation only seeds the cache with fixed values and calls the loader with empty tables and
    // the flag set; no transfer happens.
    if (Simulated()) {
        HardwareVersion = SoftwareVersion = sd.InUsePreamp = "Simulating";
        ClearResultCache();
        SetCache(P::GainCh1, 1);
        SetCache(P::SyncCounter, 128);
        SetCache(P::CounterResolution, in_.motor.CounterResolution());
        SetCache(P::CoilReading, -1);
        if (in_.loadCalibration) in_.loadCalibration({}, {}, true);
        // The folding limits go to the results store after the calibration load, so they are the
        // loaded values.
        in_.can.Results().SetAdcFolding(in_.calibration.Vsm.MidADCCounts,
                                        in_.calibration.Vsm.MaxADCCounts);
        return kOk;
    }
    if (NoCard()) return Fail("NotInitialized", kNoCard);

    const std::uint16_t board = in_.can.BoardHandle();
    const auto node = static_cast<std::uint8_t>(canId);
    // Each step's failure returns through Fail with the step's name, and no later step runs.
    if (const int r = in_.can.AddNode(canId)) return Fail("AddNode", r);
    if (const int r = in_.can.SearchNode(canId)) return Fail("SearchNode", r);
    double boot = 0;
    // A nonzero boot state fails even when the read succeeds, with code 1.
    if (const int r = ReadSDO(P::BootState, boot); r != 0 || boot != 0)
        return Fail("InBootState", r != 0 ? r : 1);
    // PDOs are switched off for the SDO traffic that follows.
    EnablePDOs(false);
    if (const int r = ReadSDO(P::DeviceName, DeviceName)) return Fail("DeviceName", r);
    if (const int r = ReadSDO(P::HardwareVersion, HardwareVersion))
        return Fail("HardwareVersion", r);
    if (const int r = ReadSDO(P::SoftwareVersion, SoftwareVersion))
        return Fail("SoftwareVersion", r);

    // A case-insensitive match on the version text turns crossover off. In that case an extra read
    // of object 0x6004, subindex 255, sets AdcFirmware when its first byte exceeds 2.
    if (ToUpper(SoftwareVersion).find("VSM NO X") != std::string::npos) {
        sd.VsmCrossover = false;
        std::array<std::uint8_t, 256> d{};
        std::uint16_t length = 0;
        if (in_.can.ReadSDO(canId_, 0x6004, 255, length, d) == 0 && length >= 1 && d[0] > 2)
            sd.AdcFirmware = 1;
    }

    // The flux-jump object is optional: its absence only switches that feature off.
    sd.FluxJumps = 0;
    double fluxJump = 0;
    if (ReadSDO(P::FluxJump, fluxJump) == 0) sd.FluxJumps = 1;
    double cycles = 0;
    // Chained: each write runs only if everything before it succeeded.
    int err = SendSDO(P::CounterResolution, in_.motor.CounterResolution());
    if (err == 0) err = SendSDO(P::GainCh1, 1);
    if (err == 0) err = SendSDO(P::GainCh2, 1);
    const int cyclesRead = err == 0 ? ReadSDO(P::Cycles, cycles) : err;
    // Cycles is reset to 40 when it is unreadable or outside 1..65535, for example when it reads
    // 0. With crossover the oscillation is also set at the calibrated measure frequency.
    if (cyclesRead != 0 || cycles < 1 || cycles > 65535) {
        err = SendSDO(P::Cycles, 40);
        if (sd.VsmCrossover) SetOscillation(in_.calibration.Motor.MeasureFrequency);
        Delay(in_.delay, 200);
    }

    // A failed SROM read leaves that table empty rather than partly filled.
    in_.can.EmergencyTexts().ReadEmergencyDescriptions(canId_, EmergencyDescription);
    if (in_.can.Srom().ReadSromData(canId_, 1, SromDataModule) != 0) SromDataModule.clear();
    if (in_.can.Srom().ReadSromData(canId_, 2, SromDataPreamp) != 0) SromDataPreamp.clear();
    // Without a loader, loaded is 0. Unless the loader returns 1, the thermometer is set up from
    // the calibration.
    const int loaded =
        in_.loadCalibration ? in_.loadCalibration(SromDataModule, SromDataPreamp, false) : 0;
    in_.can.Results().SetAdcFolding(in_.calibration.Vsm.MidADCCounts,
                                    in_.calibration.Vsm.MaxADCCounts);
    if (loaded != 1) SetupTherm();
    EnablePDOs(false);

    // Creates PDOs 1 to 10 on kPdoBase[n-1]+node and writes 255 to subindex 2 of object
    // 0x1800+n-1. The loop stops at the first error, which also skips the start sequence below.
    for (int n = 1; n <= 10 && err == 0; ++n) {
        err = in_.library.VX_CreatePDO(board, node, static_cast<std::uint8_t>(n), 0, 1, 8, 7,
                                       kPdoBase[n - 1] + node, 0);
        const std::uint8_t type = 255;
        if (err == 0)
            err = in_.can.WriteSDO(canId_, static_cast<std::uint16_t>(0x1800 + n - 1), 2, 1, &type);
    }
    // UsePDOs is cleared when switching PDOs off fails.
    if (EnablePDOs(false) != 0) sd.UsePDOs = 0;

    sd.TemperatureRedirect = 0;
    // On Glacient without PDOs, only PDO 10 is created, on 0x180+node. Neither that result nor the
    // coil thermometer's affects err.
    if (in_.platformKind == Platform::Glacient) {
        if (sd.UsePDOs == 0 &&
            in_.library.VX_CreatePDO(board, node, 10, 0, 1, 8, 7, 0x180u + node, 0) == 0) {
            const std::uint8_t type = 255;
            in_.can.WriteSDO(canId_, 0x1809, 2, 1, &type);
        }
        if (in_.can.CreateCoilThermometerPdo() == 0) sd.TemperatureRedirect = 1;
    }

    // Stops a counter that is already running and presets the VSM's counter to the motor's. It
    // then sets reference source 1 when there is no crossover and starts Run. After 200 ms, Run
    // must read 1 and the counter (doubled without crossover) must equal the motor's; otherwise
    // err is 1.
    if (err == 0) {
        double counter = 0;
        if (ReadSDO(P::SyncCounter, counter) == 0 && counter != 0) err = SendSDO(P::Run, 0);
        double motorCounter = 0;
        if (err == 0) err = in_.motor.ReadSyncCounter(motorCounter);
        if (err == 0) err = SendSDO(P::SyncPreset, motorCounter);
        if (err == 0 && !sd.VsmCrossover) err = SendSDO(P::ReferenceSource, 1);
        if (err == 0) err = SendSDO(P::Run, 1);
        if (err == 0) {
            Delay(in_.delay, 200);
            double run = 0;
            if (ReadSDO(P::Run, run) != 0 || run != 1) err = 1;
        }
        if (err == 0 && (ReadSDO(P::SyncCounter, counter) != 0 || counter != motorCounter)) err = 1;
    }
    // 0 means started. Failures after the identity reads return their code without a status
    // message.
    return err;
}

// isReset is ignored and every write's result is dropped. The node is set pre-operational and
// deleted, and the tables and texts are cleared; the result is always kOk.
int TVsm::Finalize(bool /*isReset*/) {
    if (Simulated() || NoCard()) return kOk;
    if (!in_.systemData.VsmCrossover) SendSDO(VsmParam::ReferenceSource, 2);
    SendSDO(VsmParam::ThermExcitation, 0);
    in_.can.SetPreOperational(canId_);
    in_.can.DeleteNode(canId_);
    SromDataModule.clear();
    SromDataPreamp.clear();
    EmergencyDescription.clear();
    return kOk;
}

int TVsm::SetGain(int gain, bool& newGain) {
    newGain = false;
    // The gain index is clamped to 0..MaxGain, with MaxGain itself held below GainRanges, and the
    // factor is 10^gain; for example, gain 2 gives 100.
    const int highest = std::clamp(in_.calibration.Vsm.MaxGain, 0, GainRanges - 1);
    gain = std::clamp(gain, 0, highest);
    const double factor = std::pow(10.0, gain);
    double current = 0;
    const int read = ReadSDO(VsmParam::GainCh1, current);
    // No write when the module already holds the factor, and newGain stays false; a read error is
    // returned as it is.
    if (read == 0 && current == factor) return kOk;
    if (read != 0) return read;
    int result = SendSDO(VsmParam::GainCh1, factor);
    // On two axes channel 2 is written too. The first error wins, and newGain is true only when
    // every write succeeded.
    if (in_.systemData.TwoAxis != 0) {
        const int second = SendSDO(VsmParam::GainCh2, factor);
        if (result == 0) result = second;
    }
    newGain = result == 0;
    return result;
}

// Stops a running measurement first. The frequency is used only without crossover, and the
// reference-source write runs even after an earlier failure, its result becoming the one returned.
int TVsm::SetOscillation(double frequency) {
    double run = 0;
    int err = ReadSDO(VsmParam::Run, run);
    if (err == 0 && run != 0) err = SendSDO(VsmParam::Run, 0);
    if (!in_.systemData.VsmCrossover) {
        if (err == 0) err = SendSDO(VsmParam::ReferenceFrequency, frequency);
        err = SendSDO(VsmParam::ReferenceSource, 1);
    }
    return err;
}

// Excitation goes off, the limits come from the calibration, and excitation goes back on, with 100
// ms and 500 ms settling waits. The coil reading is then fetched into the cache if excitation
// reads on. All results are ignored and kOk is returned.
int TVsm::SetupTherm() {
    const TVsmCalibration& v = in_.calibration.Vsm;
    SendSDO(VsmParam::ThermExcitation, 0);
    Delay(in_.delay, 100);
    SendSDO(VsmParam::ThermMaxMicroVolts, v.ThermMaxMicroVolts);
    SendSDO(VsmParam::ThermMinMicroVolts, v.ThermMinMicroVolts);
    SendSDO(VsmParam::ThermMaxMicroAmps, v.ThermMaxMicroAmps);
    SendSDO(VsmParam::ThermExcitation, 1);
    Delay(in_.delay, 500);
    double on = 0, reading = 0;
    if (ReadSDO(VsmParam::ThermExcitation, on) == 0 && on != 0)
        ReadSDO(VsmParam::CoilReading, reading);
    return kOk;
}

// Enabling clears stored blocks before switching on and sets PDOsEnabled only on success.
// Disabling clears them after switching off, dropping blocks that arrived meanwhile, and resets
// PDOsEnabled whatever the write returned.
int TVsm::EnablePDOs(bool enable) {
    TSystemData& sd = in_.systemData;
    if (enable) {
        in_.can.Results().ClearBlocks();
        const int r = SendSDO(VsmParam::PdosOn, 1);
        if (r == 0) sd.PDOsEnabled = 1;
        return r;
    }
    const int r = SendSDO(VsmParam::PdosOn, 0);
    in_.can.Results().ClearBlocks();
    sd.PDOsEnabled = 0;
    return r;
}

}  // namespace vsm
