#include "can/TCAN.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "canlib/VxResult.h"
#include "config/SystemSettings.h"
#include "controller/IControllerChannel.h"
#include "core/RunState.h"
#include "core/SimBit.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

using Bytes8 = std::array<std::uint8_t, 8>;

float F32(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
double F64(const std::uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string Hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.4X", v & 0xFFFFu);
    return buf;
}

// Text of `data` up to its first zero, trimmed.
std::string ZeroTerminated(const std::uint8_t* data, std::size_t length) {
    std::size_t n = 0;
    while (n < length && data[n] != 0) ++n;
    return std::string(Trim(std::string_view(reinterpret_cast<const char*>(data), n)));
}

// The motor-fault positions mean "none" at 0.
bool AmongFaultEmergencies(const std::array<int, 4>& positions, int number) {
    if (number <= 0) return false;
    for (int p : positions)
        if (p == number) return true;
    return false;
}

}  // namespace

TCAN::TCAN(TCanInputs in)
    : library_(in.library), clock_(in.clock), status_(in.status), run_(in.run),
      systemData_(in.systemData), controller_(in.controller), boxes_(in.boxes),
      trace_(std::move(in.trace)) {
    UpdateNodeNumbers();
}

TCAN::~TCAN() { Free(); }

void TCAN::UpdateNodeNumbers() {
    nodeVsm_ = systemData_.NodeVSM;
    nodeMotor_ = systemData_.NodeMOTOR;
    nodeOven_ = systemData_.NodeOVEN;
    nodeBenchex_ = systemData_.NodeBENCHEX;
}

int TCAN::InitComm() {
    DeviceName = "CAN Interface";
    SerialNumber = "N/A";
    if (run_.SimulationFlags.load() & SimBit::CanBus) {
        board_ = 1;
        return 0;
    }
    std::uint16_t board = 0;
    if (library_.VX_InitBoard(board, 0, 0, 0, 0) != can::VxResult::Ok) {
        ErrorStatus(2, "Unable to initialize CAN controller (InitBoard)");
        return 1;
    }
    board_ = board;
    if (library_.VX_DefineCallbacks(
            board, [this] { OnPdoReceived(); }, [this] { OnEmergency(); },
            [this] { OnNetworkEvent(); }, [this] { OnSync(); }) != can::VxResult::Ok) {
        ErrorStatus(2, "Unable to initialize CAN controller( CallBacks)");
        return 1;
    }
    if (library_.VX_InitInterface(board, 0, 0) != can::VxResult::Ok) {
        ErrorStatus(2, "Unable to initialize CAN controller (InitInterface)");
        return 1;
    }
    interfaceUp_ = true;
    return 0;
}

int TCAN::SetOperational() {
    if (run_.SimulationFlags.load() & SimBit::CanBus) return 0;
    const std::int16_t r = library_.VX_SetOperational(board_.load(), 0);
    if (r != can::VxResult::Ok) ErrorStatus(2, "Unable to initialize modules (SetOperational)");
    return r;
}

void TCAN::Free() {
    shuttingDown_ = true;
    const std::uint16_t board = board_.exchange(0);
    if (board != 0 && !(run_.SimulationFlags.load() & SimBit::CanBus))
        library_.VX_ReleaseBoard(board);
    interfaceUp_ = false;
}

void TCAN::AddPdoReceiver(int node, int pdo, IPdoReceiver& receiver) {
    std::lock_guard lock(registryMutex_);
    receivers_.push_back({node, pdo, &receiver});
}
void TCAN::SetForcCapture(IForcCapture* capture) {
    std::lock_guard lock(registryMutex_);
    forc_ = capture;
}
void TCAN::SetVsmParameterCache(IVsmParameterCache* cache) {
    std::lock_guard lock(registryMutex_);
    vsmCache_ = cache;
}
void TCAN::SetEmergencyModules(std::vector<IEmergencyModule*> modules) {
    std::lock_guard lock(registryMutex_);
    emergencyModules_ = std::move(modules);
}
void TCAN::SetMotorFaultActions(IMotorFaultActions* actions) {
    std::lock_guard lock(registryMutex_);
    motorActions_ = actions;
}
void TCAN::SetMotorFaultEmergencies(std::array<int, 4> positions) {
    std::lock_guard lock(registryMutex_);
    motorFaultEmergencies_ = positions;
}
void TCAN::SetAdcFolding(double midCounts, double maxCounts) {
    std::lock_guard lock(registryMutex_);
    midAdcCounts_ = midCounts;
    maxAdcCounts_ = maxCounts;
}

bool TCAN::Tracing(int bits) const { return (systemData_.TraceMode & bits) != 0 && trace_; }
void TCAN::Trace(const std::string& line) {
    if (trace_) trace_(line);
}
bool TCAN::ShuttingDown() const { return shuttingDown_.load() || run_.OptionState.load() < 0; }

void TCAN::ErrorStatus(int mode, const std::string& text) {
    std::string line = text;
    if (mode > 1)
        line = "CAN I/O Error, " + text;
    else if (mode != 0)
        line = "CAN I/O Warning, " + text;
    status_.ShowStatus(mode, line);
}

namespace {
std::string SdoErrorLine(std::int16_t result, std::uint32_t abortBuffer, const std::string& tr) {
    std::string line = " " + std::to_string(result) + " ";
    for (int shift = 28; shift >= 0; shift -= 4)
        line += std::to_string((abortBuffer >> shift) & 0xFu);
    return line + " " + tr;
}
}  // namespace

std::int16_t TCAN::ReadSDO(int node, std::uint16_t index, std::uint8_t subindex,
                           std::uint16_t& length, std::array<std::uint8_t, 256>& data,
                           bool noerr) {
    std::uint32_t abortBuffer = kInitialAbortBuffer;
    std::int16_t result = 3;
    std::uint16_t got = static_cast<std::uint16_t>(data.size());
    if (run_.SystemReadyState.load() < 2) {
        result = library_.VX_ReadSDO(board_.load(), static_cast<std::uint8_t>(node), 1, index,
                                     subindex, got, data.data(), abortBuffer);
        length = result == 0 ? got : 0;
    } else {
        length = 0;
    }
    const std::string tr = "SdoRd:  " + std::to_string(node) + " " + Hex4(index) + " " +
                           std::to_string(subindex) + " " + std::to_string(length) + " ";
    if (Tracing(CanTraceBit::Vsm | CanTraceBit::Motor)) Trace(tr);
    if (result != 0 && !noerr) ErrorStatus(-2, SdoErrorLine(result, abortBuffer, tr));
    return result;
}

std::int16_t TCAN::WriteSDO(int node, std::uint16_t index, std::uint8_t subindex,
                            std::uint16_t length, const std::uint8_t* data) {
    std::uint32_t abortBuffer = kInitialAbortBuffer;
    std::int16_t result = 3;
    if (run_.SystemReadyState.load() < 2)
        result = library_.VX_WriteSDO(board_.load(), static_cast<std::uint8_t>(node), 1, index,
                                      subindex, length, data, abortBuffer);
    const std::string tr = "SdoWr:  " + std::to_string(node) + " " + Hex4(index) + " " +
                           std::to_string(subindex) + " " + std::to_string(length) + " ";
    if (Tracing(CanTraceBit::Vsm | CanTraceBit::Motor)) Trace(tr);
    if (result != 0) ErrorStatus(-2, SdoErrorLine(result, abortBuffer, tr));
    return result;
}

std::int16_t TCAN::WritePDO(int node, int pdo, const std::array<std::uint8_t, 8>& data) {
    return library_.VX_WritePDO(board_.load(), static_cast<std::uint8_t>(node),
                                static_cast<std::uint8_t>(pdo), data);
}

std::int16_t TCAN::CreateCoilThermometerPdo() {
    const int node = nodeVsm_.load();
    return library_.VX_CreatePDO(board_.load(), static_cast<std::uint8_t>(node), 11, 1, 1, 6, 7,
                                 0x3C0u + static_cast<std::uint32_t>(node), 0);
}

// --- Receive side -------------------------------------------------------------

bool TCAN::TakeLatestVsmResults(TVsmResults& block) {
    std::lock_guard lock(resultsMutex_);
    if (latest_.valid != 1) return false;
    block = latest_;
    latest_.valid = 0;
    return true;
}

TVsmResults TCAN::LatestVsmResults() const {
    std::lock_guard lock(resultsMutex_);
    return latest_;
}

TCoilReading TCAN::CoilReading() const {
    std::lock_guard lock(resultsMutex_);
    return coil_;
}

void TCAN::AssembleVsm(int pdo, const Bytes8& d, double timeStamp) {
    const bool twoAxis = systemData_.TwoAxis != 0;
    TVsmResults& a = accumulator_;
    IVsmParameterCache* cache;
    IForcCapture* forc;
    double mid, max;
    {
        std::lock_guard lock(registryMutex_);
        cache = vsmCache_;
        forc = forc_;
        mid = midAdcCounts_;
        max = maxAdcCounts_;
    }
    auto fold = [mid, max](std::uint16_t count) {
        return static_cast<float>(count > mid ? max + 1 - count : count);
    };
    switch (pdo) {
    case 1:
        if (blockFlags_ != 0) {
            // A block was left incomplete. Mark it, but never over a complete
            // block its reader has not taken yet.
            std::lock_guard lock(resultsMutex_);
            if (latest_.valid != 1) latest_.valid = 2;
        }
        a = TVsmResults{};
        blockFlags_ = 1;
        a.timestamp = timeStamp;
        a.signature = d[0];
        a.status = d[1];
        a.cycles = U16(&d[2]);
        a.AdcCount = fold(U16(&d[6]));
        a.AdcCount2 = fold(U16(&d[4]));
        if (cache) cache->CacheParameter(16, a.cycles);
        break;
    case 2:
        blockFlags_ |= 1 << 1;
        a.i1mean = F32(&d[0]);
        a.q1mean = F32(&d[4]);
        break;
    case 3:
        blockFlags_ |= 1 << 2;
        a.i2mean = twoAxis ? F32(&d[0]) : 0;
        a.q2mean = twoAxis ? F32(&d[4]) : 0;
        break;
    case 4:
        blockFlags_ |= 1 << 3;
        a.imotmean = F32(&d[0]);
        a.qmotmean = F32(&d[4]);
        break;
    case 5:
        blockFlags_ |= 1 << 4;
        a.i1sqr = F32(&d[0]);
        a.q1sqr = F32(&d[4]);
        break;
    case 6:
        blockFlags_ |= 1 << 5;
        a.i2sqr = twoAxis ? F32(&d[0]) : 0;
        a.q2sqr = twoAxis ? F32(&d[4]) : 0;
        break;
    case 7:
        blockFlags_ |= 1 << 6;
        a.imotsqr = F32(&d[0]);
        a.qmotsqr = F32(&d[4]);
        break;
    case 8:
        blockFlags_ |= 1 << 7;
        a.iq1sqr = F32(&d[0]);
        a.iqmotsqr = F32(&d[4]);
        break;
    case 9: {
        a.iq2sqr = twoAxis ? F32(&d[0]) : 0;
        if (cache) cache->CacheParameter(53, a.signature);
        if (U16(&d[4]) == static_cast<std::uint16_t>(a.signature)) blockFlags_ |= 1 << 8;
        if (blockFlags_ == 0x1FF) {
            TVsmResults block = a;
            block.valid = 1;
            {
                std::lock_guard lock(resultsMutex_);
                latest_ = block;
            }
            if (forc) forc->AddVsmBlock(block, systemData_.SimPsuPdo == 1);
        }
        // An incomplete block is dropped; the previous one keeps its flag.
        blockFlags_ = 0;
        if (Tracing(CanTraceBit::Vsm)) {
            std::string line = "Data," + std::to_string(blockFlags_);
            for (float v : {a.i1mean, a.q1mean, a.i2mean, a.q2mean, a.imotmean, a.qmotmean,
                            a.i1sqr, a.q1sqr, a.i2sqr, a.q2sqr, a.imotsqr, a.qmotsqr, a.iq1sqr,
                            a.iq2sqr, a.iqmotsqr})
                line += "," + FormatGeneral(v, 7);
            line += "," + std::to_string(a.cycles);
            Trace(line);
        }
        break;
    }
    case 10: {
        std::lock_guard lock(resultsMutex_);
        coil_.CoilTimeStamp = timeStamp;
        coil_.CoilResistance = F32(&d[0]);
        coil_.CoilStatus = d[4];
        break;
    }
    default:  // 11 and others: not received here
        break;
    }
}

void TCAN::OnPdoReceived() {
    if (ShuttingDown()) return;
    std::vector<IPdoReceiver*> touched;
    for (;;) {
        std::uint8_t node = 0, pdo = 0, length = 0;
        Bytes8 raw{};
        double timeStamp = 0;
        if (library_.VX_ReadPDOEx(board_.load(), node, pdo, length, raw, timeStamp) != 0) break;
        if (length > 8) length = 8;  // clamp, and zero-fill a short one
        Bytes8 d{};
        std::memcpy(d.data(), raw.data(), length);
        if (Tracing(CanTraceBit::Vsm)) {
            std::string line = "RxPDO Node " + std::to_string(node) + " PDO " +
                               std::to_string(pdo) + " Len " + std::to_string(length) + " Data ";
            for (int i = 0; i < length; ++i) line += (i ? "," : "") + std::to_string(d[i]);
            Trace(line);
        }
        if (node == nodeVsm_.load()) {
            AssembleVsm(pdo, d, timeStamp);
            continue;
        }
        if ((node == kNodePsu && pdo == 1) || (node == nodeBenchex_.load() && pdo == 2)) {
            IForcCapture* forc;
            {
                std::lock_guard lock(registryMutex_);
                forc = forc_;
            }
            if (forc) forc->AddFieldPoint(timeStamp, F32(&d[0]), U16(&d[4]));
            continue;
        }
        std::vector<IPdoReceiver*> targets;
        {
            std::lock_guard lock(registryMutex_);
            for (const Receiver& r : receivers_)
                if (r.node == node && r.pdo == pdo) targets.push_back(r.receiver);
        }
        for (IPdoReceiver* r : targets) {
            r->OnPdo(node, pdo, d, length, timeStamp);
            bool seen = false;
            for (IPdoReceiver* t : touched) seen = seen || t == r;
            if (!seen) touched.push_back(r);
        }
    }
    if (ShuttingDown()) return;
    for (IPdoReceiver* r : touched) r->OnPdoBatchDone();
}

void TCAN::OnEmergency() {
    std::array<int, 4> faultEmergencies;
    {
        std::lock_guard lock(registryMutex_);
        faultEmergencies = motorFaultEmergencies_;
    }
    for (;;) {
        std::uint8_t node = 0, byte = 0;
        std::uint16_t code = 0;
        std::array<std::uint8_t, 5> data{};
        if (library_.VX_GetEmergencyObj(board_.load(), node, code, byte, data) != 0) break;
        if (code == 0xFF00 && node == nodeMotor_.load() &&
            AmongFaultEmergencies(faultEmergencies, byte)) {
            std::int32_t expected = 0;
            std::atomic_ref<std::int32_t>(systemData_.MotorFault).compare_exchange_strong(expected,
                                                                                          2);
        }
    }
}

void TCAN::OnNetworkEvent() {
    for (;;) {
        std::uint8_t a = 0, b = 0, c = 0, d = 0;
        if (library_.VX_GetEvent(board_.load(), a, b, c, d) != 0) break;
        if (Tracing(CanTraceBit::Vsm | CanTraceBit::Motor))
            Trace("Net E:" + std::to_string(a) + " D:" + std::to_string(b) + " " +
                  std::to_string(c) + " " + std::to_string(d));
    }
}

void TCAN::OnSync() {
    while (library_.VX_CheckSync(board_.load()) == 0) {
    }
}

int TCAN::MotorFault() const {
    return std::atomic_ref<std::int32_t>(systemData_.MotorFault).load();
}

// --- Emergencies ------------------------------------------------------------------

std::string FormatEmergencyText(const std::string& text, const Bytes8& record) {
    // Drop every "l" after a "%", then read the conversions.
    std::string t;
    for (std::size_t i = 0; i < text.size(); ++i) {
        t += text[i];
        if (text[i] == '%')
            while (i + 1 < text.size() && text[i + 1] == 'l') ++i;
    }
    struct Spec {
        std::size_t begin, end;  // [begin, end) in t
        char conversion;
        bool precision;
    };
    std::vector<Spec> specs;
    bool floating = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') continue;
        std::size_t j = i + 1;
        if (j < t.size() && t[j] == '%') {
            i = j;
            continue;
        }
        while (j < t.size() && std::strchr("-+ 0#", t[j]) && t[j] != '\0') ++j;
        int digits = 0;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9' && digits < 3) ++j, ++digits;
        bool precision = false;
        if (j < t.size() && t[j] == '.') {
            precision = true;
            ++j;
            digits = 0;
            while (j < t.size() && t[j] >= '0' && t[j] <= '9' && digits < 2) ++j, ++digits;
        }
        if (j >= t.size() || !std::strchr("diuxXfeEgG", t[j]) || t[j] == '\0') return text;
        specs.push_back({i, j + 1, t[j], precision});
        floating = floating || std::strchr("feEgG", t[j]);
        i = j;
    }
    if (specs.empty() || specs.size() > 4) return text;

    std::vector<double> args;
    const bool oneFloat = specs.size() == 1 && floating;
    if (specs.size() == 1) {
        if (oneFloat)
            args.push_back(F32(&record[4]));
        else
            args.push_back(static_cast<std::int32_t>(U32(&record[4])));
    } else if (specs.size() == 2) {
        args = {static_cast<double>(U16(&record[4])), static_cast<double>(U16(&record[6]))};
    } else {
        for (std::size_t k = 0; k < specs.size(); ++k) args.push_back(record[k]);
    }

    std::string out;
    std::size_t pos = 0;
    for (std::size_t k = 0; k < specs.size(); ++k) {
        const Spec& s = specs[k];
        out += t.substr(pos, s.begin - pos);
        std::string fmt = t.substr(s.begin, s.end - s.begin);
        char buf[128];
        const double v = args[k];
        if (std::strchr("feEgG", s.conversion)) {
            // Without a precision the value is shown as a single holds it.
            if (!s.precision && fmt.size() == 2)
                out += FormatGeneral(v, 7);
            else {
                std::snprintf(buf, sizeof buf, fmt.c_str(), v);
                out += buf;
            }
        } else if (s.conversion == 'd' || s.conversion == 'i') {
            fmt.insert(fmt.size() - 1, "ll");
            std::snprintf(buf, sizeof buf, fmt.c_str(), static_cast<long long>(v));
            out += buf;
        } else {
            fmt.insert(fmt.size() - 1, "ll");
            const auto u = static_cast<unsigned long long>(
                static_cast<std::uint32_t>(static_cast<std::int64_t>(v)));
            std::snprintf(buf, sizeof buf, fmt.c_str(), u);
            out += buf;
        }
        pos = s.end;
    }
    out += t.substr(pos);
    // "%%" outside the conversions is a plain percent sign.
    std::string result;
    for (std::size_t i = 0; i < out.size(); ++i) {
        result += out[i];
        if (out[i] == '%' && i + 1 < out.size() && out[i + 1] == '%') ++i;
    }
    return result;
}

int TCAN::PollEmergencies(int mode) {
    std::vector<IEmergencyModule*> modules;
    {
        std::lock_guard lock(registryMutex_);
        modules = emergencyModules_;
    }
    int passes = 0;
    bool pending = true;
    while (pending && passes < kMaxEmergencyPasses) {
        pending = false;
        for (IEmergencyModule* m : modules) {
            if (!m->Present()) continue;
            int count = 0;
            if (m->ReadEmergencyCount(count) != 0 || count <= 0) continue;
            pending = true;
            ++passes;
            const int node = m->Node();
            std::array<std::uint8_t, 256> buf{};
            std::uint16_t length = 0;
            if (ReadSDO(node, 0x2008, 0, length, buf) != 0 || length < 8) continue;
            Bytes8 record{};
            std::memcpy(record.data(), buf.data(), 8);
            const int number = record[2];
            const std::vector<std::string> texts = m->EmergencyTexts();
            if (number == 0 || static_cast<std::size_t>(number) > texts.size()) continue;
            std::string text = texts[static_cast<std::size_t>(number - 1)];
            if (U16(&record[0]) == 0xFF00) text = FormatEmergencyText(text, record);
            const std::string message =
                "Emcy " + std::to_string(node) + "," + std::to_string(number) + " " + text;
            const int key = node * 256 + number;
            if (key == lastKey_) {
                ++repeatCount_;
            } else {
                if (repeatCount_ > 0)
                    ErrorStatus(-2, lastText_ + ". Message repeated " +
                                        std::to_string(repeatCount_) + " times.");
                ErrorStatus(-2, message);
                if (systemData_.TraceMode != 0) Trace(message);
                lastKey_ = key;
                lastText_ = message;
                repeatCount_ = 0;
            }
            HandleMotorFault(mode != 0, node, message, record);
        }
    }
    if (pending)
        ErrorStatus(-2, "Emergency poll stopped after " + std::to_string(passes) +
                            " passes with emergencies still pending");
    if (mode == 2 && repeatCount_ > 0) {
        ErrorStatus(-2, lastText_ + ". Message repeated " + std::to_string(repeatCount_) +
                            " times.");
        repeatCount_ = 0;
    }
    return passes;
}

void TCAN::HandleMotorFault(bool quiet, int node, const std::string& text, const Bytes8& record) {
    (void)text;
    std::array<int, 4> faultEmergencies;
    IMotorFaultActions* actions;
    {
        std::lock_guard lock(registryMutex_);
        faultEmergencies = motorFaultEmergencies_;
        actions = motorActions_;
    }
    std::atomic_ref<std::int32_t> motorFault(systemData_.MotorFault);
    if (node != nodeMotor_.load() || !AmongFaultEmergencies(faultEmergencies, record[2]) ||
        motorFault.load() == 3)
        return;
    if (actions) actions->MotorOff();
    motorFault = 3;
    run_.SystemReadyState = 1;
    if (controller_) {
        std::string reply;
        controller_->SendCommand("SEQSTAT?", reply);
        if (reply.empty() || reply[0] != '0') {
            std::string ignored;
            controller_->SendCommand("SEQCTRL 0", ignored);
        }
    }
    run_.SampleLocation = NO_VALUE;
    std::string message;
    if (run_.MeasuringState.load() != 0) {
        if (actions) actions->StopMeasurement(3);
        clock_.SleepFor(Milliseconds(500));
        message = "Motor fault detected! Measuring stopped!. Option must be restarted.";
    } else {
        if (actions) actions->RaisePositioningStop();
        clock_.SleepFor(Milliseconds(500));
        if (!quiet) message = "Motor fault detected! Option must be restarted.";
    }
    if (!message.empty()) {
        status_.ShowStatus(StatusLevel::Error, message);
        if (boxes_) boxes_->ShowMessageBox(1, message, BoxButtons::Ok);
    }
}

// --- Module services ----------------------------------------------------------------

int TCAN::ReportedSromFailure(int node, int device, int code, const std::string& what,
                              std::vector<std::string>& lines) {
    lines.clear();
    ErrorStatus(-2, "SROM table of node " + std::to_string(node) + " device " +
                        std::to_string(device) + " not read: " + what);
    return code;
}

int TCAN::ReadSromData(int node, int device, std::vector<std::string>& lines) {
    lines.clear();
    const Duration limit = Milliseconds(10000);
    const Duration start = clock_.Now();
    std::array<std::uint8_t, 256> buf{};
    std::uint16_t length = 0;

    // Choose the device; a module still starting refuses (10) for a while.
    const std::uint8_t dev = static_cast<std::uint8_t>(device);
    std::int16_t r = WriteSDO(node, 0x2050, 2, 1, &dev);
    while (r == can::VxResult::SdoAborted && clock_.Now() - start < limit) {
        clock_.SleepFor(Milliseconds(100));
        r = WriteSDO(node, 0x2050, 2, 1, &dev);
    }
    if (r != 0) return ReportedSromFailure(node, device, r, "the module refused the device", lines);

    // Wait until the module has the table ready.
    bool ready = false;
    while (clock_.Now() - start < limit) {
        clock_.SleepFor(Milliseconds(100));
        length = 0;
        r = ReadSDO(node, 0x2050, 3, length, buf);
        if (r != 0) return ReportedSromFailure(node, device, r, "the module stopped answering", lines);
        if (length >= 1 && buf[0] == 0) {
            ready = true;
            break;
        }
    }
    if (!ready) return ReportedSromFailure(node, device, kSromNotReady, "not ready in 10 s", lines);

    for (int i = 0; i < kMaxSromEntries; ++i) {
        const std::uint8_t idx[2] = {static_cast<std::uint8_t>(i & 0xFF),
                                     static_cast<std::uint8_t>(i >> 8)};
        if (WriteSDO(node, 0x2051, 1, 2, idx) != 0) return 0;
        if (ReadSDO(node, 0x2051, 2, length, buf, true) != 0) return 0;
        const std::string name = ZeroTerminated(buf.data(), length);
        if (ReadSDO(node, 0x2051, 3, length, buf) != 0 || length < 1) return 0;
        const int type = buf[0];
        if (type < 1 || type > 10) return 0;
        if (ReadSDO(node, 0x2052, static_cast<std::uint8_t>(type), length, buf) != 0) return 0;
        std::string value;
        switch (type) {
        case 1:
        case 4:
            if (length < 1) return 0;
            value = std::to_string(buf[0]);
            break;
        case 2:
        case 5:
            if (length < 2) return 0;
            value = std::to_string(U16(buf.data()));
            break;
        case 3:
        case 6:
            if (length < 4) return 0;
            value = std::to_string(static_cast<std::int32_t>(U32(buf.data())));
            break;
        case 7:
            if (length < 4) return 0;
            value = FormatGeneral(F32(buf.data()), 7);
            break;
        case 8:
            if (length < 8) return 0;
            value = FormatGeneral(F64(buf.data()), 15);
            break;
        case 9: {
            std::size_t n = 0;
            while (n < length && buf[n] != 0) ++n;
            value.assign(reinterpret_cast<const char*>(buf.data()), n);
            break;
        }
        default:
            value.assign(reinterpret_cast<const char*>(buf.data()), length);
            break;
        }
        lines.push_back(name + "=" + value);
    }
    return ReportedSromFailure(node, device, kSromTooLong,
                               "more than " + std::to_string(kMaxSromEntries) + " entries",
                               lines);
}

int TCAN::ReadEmergencyDescriptions(int node, std::vector<std::string>& lines) {
    std::array<std::uint8_t, 256> buf{};
    std::uint16_t length = 0;
    if (ReadSDO(node, 0x2004, 0, length, buf) != 0 || length < 1) return 0;
    const int n = buf[0];
    for (int k = 1; k <= n; ++k) {
        std::string text;
        if (ReadSDO(node, 0x2004, static_cast<std::uint8_t>(k), length, buf) == 0)
            text = ZeroTerminated(buf.data(), length);
        lines.push_back(text);
        const std::uint8_t zero = 0;
        WriteSDO(node, 0x2005, static_cast<std::uint8_t>(k), 1, &zero);
    }
    return 0;
}

// --- Data maps -----------------------------------------------------------------------

std::string TCAN::DecodeMapValue(int type, const std::uint8_t* d, std::uint16_t length) const {
    auto hexText = [&] {
        std::string s = "'";
        char b[3];
        for (int i = 0; i < length; ++i) {
            std::snprintf(b, sizeof b, "%02X", d[i]);
            s += b;
        }
        return s + "'";
    };
    switch (type) {
    case 1:
    case 2:
    case 3:  // "S" types decode unsigned, as the modules have always been read
        if (length == 1) return FormatGeneral(d[0], 15);
        if (length == 2) return FormatGeneral(U16(d), 15);
        if (length == 4) return FormatGeneral(U32(d), 15);
        return "";
    case 4:
    case 5:
    case 6:  // and "U" types signed
        if (length == 1) return FormatGeneral(static_cast<std::int8_t>(d[0]), 15);
        if (length == 2) return FormatGeneral(static_cast<std::int16_t>(U16(d)), 15);
        if (length == 4) return FormatGeneral(static_cast<std::int32_t>(U32(d)), 15);
        return "";
    case 7:
    case 8:
        if (length == 4) return FormatGeneral(F32(d), 15);
        if (length == 8) return FormatGeneral(F64(d), 15);
        return "";
    case 9:
        if (length > 244) return "";
        return "'" + std::string(reinterpret_cast<const char*>(d), length) + "'";
    case 10:
        if (length > 244) return "";
        return hexText();
    default:
        return "";
    }
}

int TCAN::GetCanMapData(bool interactive, std::uint32_t mask,
                        std::array<std::string, 30>& fields) {
    for (auto& f : fields) f.clear();
    const auto& set = systemData_.DataMap[interactive ? 0 : 1];
    for (int n = 1; n <= DataMapChannels; ++n) {
        const TDataMap& ch = set[static_cast<std::size_t>(n - 1)];
        if (ch.Node <= 0 || !(mask & (1u << (n - 1)))) continue;
        std::array<std::uint8_t, 256> buf{};
        std::uint16_t length = 0;
        if (ReadSDO(ch.Node, static_cast<std::uint16_t>(ch.Index),
                    static_cast<std::uint8_t>(ch.SubIndex), length, buf) != 0)
            continue;
        fields[static_cast<std::size_t>(n - 1)] = DecodeMapValue(ch.DataType, buf.data(), length);
    }
    return 0;
}

int TCAN::GetCanMapData(std::string& reply) {
    std::array<std::string, 30> fields;
    GetCanMapData(true, 0x3FFFFFFFu, fields);
    // Slot 0 stays empty so the controller's time is kept.
    reply.clear();
    for (const std::string& f : fields) reply += "," + f;
    return 0;
}

namespace {
std::vector<std::string> SplitComma(std::string_view text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t c = text.find(',', pos);
        items.emplace_back(Trim(text.substr(pos, c == std::string_view::npos ? c : c - pos)));
        if (c == std::string_view::npos) break;
        pos = c + 1;
    }
    return items;
}
}  // namespace

int TCAN::MergeCanMapData(const std::string& canReply, std::string& controllerReply) {
    std::array<double, 31> can, ctl;
    can.fill(kNoValue);
    ctl.fill(kNoValue);
    std::string_view cr = canReply;
    cr = cr.substr(0, cr.find(';'));
    const auto canItems = SplitComma(cr);
    for (std::size_t k = 0; k < canItems.size() && k < 31; ++k)
        if (auto v = ParseDouble(canItems[k])) can[k] = *v;

    std::string_view rr = controllerReply;
    rr = rr.substr(0, rr.find(';'));
    const auto items = SplitComma(rr);
    std::uint32_t mask = 0;
    if (!items.empty())
        if (auto m = ParseDouble(items[0])) mask = static_cast<std::uint32_t>(*m);
    std::size_t next = 1;
    for (int k = 0; k <= 30; ++k) {
        if (k > 0 && !(mask & (1u << (k - 1)))) continue;
        if (next < items.size())
            if (auto v = ParseDouble(items[next])) ctl[static_cast<std::size_t>(k)] = *v;
        ++next;
    }
    for (std::size_t k = 0; k < 31; ++k)
        if (can[k] != kNoValue) ctl[k] = can[k];
    std::uint32_t newMask = 0;
    for (int k = 1; k <= 30; ++k)
        if (ctl[static_cast<std::size_t>(k)] != kNoValue) newMask |= 1u << (k - 1);
    std::string out = std::to_string(newMask) + "," + FormatGeneral(ctl[0], 15);
    for (std::size_t k = 1; k < 31; ++k)
        if (ctl[k] != kNoValue) out += "," + FormatGeneral(ctl[k], 15);
    controllerReply = out;
    return 0;
}

void TCAN::MergeCanMapData(std::string& reply) {
    bool any = false;
    for (const TDataMap& ch : systemData_.DataMap[0]) any = any || ch.Node > 0;
    if (!any) return;
    std::string canReply;
    GetCanMapData(canReply);
    MergeCanMapData(canReply, reply);
}

}  // namespace vsm
