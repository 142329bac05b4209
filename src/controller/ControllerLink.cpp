/*
 * Carries controller commands and data reads, choosing per call among the host's hold-off call,
 * the command translator on the automation platform, the simulator when the controller bit of
 * SimulationFlags is set, and the communication library otherwise. Every exchange passes through
 * SendCommand, which takes mutex_ and hands over to SendLocked. The readers build on it, filling a
 * TFields array from GETDAT? replies or from host calls, and ReadSystemStatus splits the status
 * word out of that array. The constructor completes the defaulted inputs before it builds the
 * translator, because the translator keeps the time stamp.
 */
#include "controller/ControllerLink.h"

#include <cmath>
#include <stdexcept>

#include "config/SystemSettings.h"
#include "controller/ReplyParsing.h"
#include "core/RunState.h"
#include "core/SimBit.h"
#include "hostlink/HostObject.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {

namespace {

bool BeginsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// A status word that was read: finite, not NO_VALUE, inside 32 bits.
std::optional<std::uint32_t> StatusWord(double v) {
    // The 0.1 added before truncating lifts a word read as 4368.95 to 4369. A value that is
    // negative, 4294967296 or more, infinite or NaN gives nullopt.
    if (!std::isfinite(v) || v == NO_VALUE || v < 0 || v >= 4294967296.0) return std::nullopt;
    return static_cast<std::uint32_t>(std::trunc(v + 0.1));
}

}  // namespace

TControllerLink::TControllerLink(RunState& run, HostObject& host, StatusSink& status,
                                 ControllerLinkInputs inputs)
    : run_(run), host_(host), status_(status), inputs_(std::move(inputs)) {
    // Only the clock has no default, because both the default time stamp and the default simulator
    // environment read it. A missing clock throws before anything is built.
    if (!inputs_.clock) throw std::invalid_argument("the controller link needs the shared clock");
    if (!inputs_.trace) inputs_.trace = std::make_shared<ControllerTraceBuffer>();
    if (!inputs_.timeStamp) inputs_.timeStamp = std::make_shared<ClockTimeStamp>(*inputs_.clock);
    if (!inputs_.mapMerge) inputs_.mapMerge = std::make_shared<NoMapDataMerge>();
    if (!inputs_.simulator)
        inputs_.simulator =
            std::make_shared<TControllerSimulator>(DefaultSimulatorEnvironment(*inputs_.clock));
    if (!inputs_.ovenInstalled) inputs_.ovenInstalled = [] { return false; };
    // This is built after the defaults above, because it keeps a reference to *inputs_.timeStamp.
    // baseModule and coilThermometer may still be null here.
    translator_ = std::make_unique<TCommandTranslator>(run_, host_, status_, *inputs_.timeStamp,
                                                       inputs_.baseModule.get(),
                                                       inputs_.coilThermometer.get());
    // The library is loaded only off the automation platform and only when the controller is not
    // simulated. In any other case SendToLibrary finds it not loaded.
    if (!IsAutomationPlatform() && (run_.SimulationFlags & SimBit::Controller) == 0)
        library_.Load(inputs_.loadLibrary, status_);
}

TControllerLink::~TControllerLink() {
    // Taking the lock makes the unload wait for any exchange still running on another thread.
    std::lock_guard g(mutex_);
    library_.Unload();
}

bool TControllerLink::IsAutomationPlatform() const {
    return IsAutomationHost(run_.platformKind);
}

bool TControllerLink::LibraryLoaded() const {
    return library_.Loaded();
}

bool TControllerLink::Tracing() const {
    // Bit 0 of TraceMode turns tracing on; without systemData there is no trace.
    return inputs_.systemData && (inputs_.systemData->TraceMode & 1) != 0;
}

// ---- SendCommand -------------------------------------------------------------

int TControllerLink::SendCommand(const std::string& command, std::string& reply) {
    // std::mutex is not recursive, so code reached from SendLocked must call the library or
    // simulator directly and never SendCommand again.
    std::lock_guard g(mutex_);
    return SendLocked(command, reply);
}

int TControllerLink::SendLocked(const std::string& command, std::string& reply) {
    // A host-run sequence takes its hold-offs from the host itself.
    int hold = 0;
    // This path applies only when the host runs the sequence (mode 2) and IsHostHoldoff yields a
    // hold-off value. The command then never reaches the controller and reports success even if
    // the host call throws.
    if (run_.SequenceRunMode == 2 && IsHostHoldoff(command, hold)) {
        try {
            host_.SetHoldoffState(hold);
        } catch (const std::exception& e) {
            status_.ShowStatus(StatusLevel::LogOnly, std::string("Hold-off: ") + e.what());
        }
        return 0;
    }
    if (IsAutomationPlatform()) {
        // Exceptions from the translator are not caught here and pass to the caller; the lock
        // guard still releases the mutex.
        translator_->TranslateCommand(command, reply);
        if (Tracing()) {
            // Both trace lines share one local time stamp with three decimals: kind 0 for the
            // command, kind 1 for the reply.
            const std::string t = FormatFixed(inputs_.timeStamp->VX_TimeStamp(), 3);
            inputs_.trace->AddTrace(0, t + " W: " + command);
            inputs_.trace->AddTrace(1, t + " R: " + reply);
        }
        return 0;
    }
    int result = 0;
    if (run_.SimulationFlags & SimBit::Controller) {
        // A submitted sequence runs until it ends, whatever the hold-off does.
        if (BeginsWith(ToUpper(command), "SEQSTAT?"))
            inputs_.simulator->SetSequenceState(run_.SequenceRunMode != 0 ? 1 : 0);
        // The simulator returns true on failure, which maps to the channel's 1.
        result = inputs_.simulator->SimulateCommand(command, reply) ? 1 : 0;
    } else {
        result = SendToLibrary(command, reply);
    }
    // Data-map channels fill in what the controller does not read.
    if (BeginsWith(ToUpper(command), "GETDAT") && inputs_.systemData &&
        inputs_.systemData->DataMapping[0])
        inputs_.mapMerge->MergeCanMapData(reply);
    return result;
}

int TControllerLink::SendToLibrary(const std::string& command, std::string& reply) {
    if (!library_.Loaded()) {
        // Without the library nothing reaches the controller: a failure, said
        // once on the status line and then in the log.
        reply.clear();
        status_.ShowStatus(
            missingLibraryReported_ ? StatusLevel::LogOnly : StatusLevel::Error,
            std::string(CryxCommLibraryName) + " not loaded: \"" + command + "\" not sent");
        // The flag is only ever set, so the Error level is used at most once per link.
        missingLibraryReported_ = true;
        return 1;
    }
    // A failed exchange still passes on whatever reply the library gave, logs its error text and
    // returns 1.
    const auto ex = library_.Send(command);
    reply = ex.reply;
    if (ex.failed)
        status_.ShowStatus(StatusLevel::LogOnly,
                           "Controller command \"" + command + "\" failed: " + ex.errorText);
    if (Tracing()) {
        // The controller's own time stamp, the terminating zero counted.
        const auto ts = library_.Send("TIME_SMP?", 10);
        std::string t = "0";
        if (!ts.failed && ts.replyLength > 0) t = std::string(BeforeSemicolon(ts.reply));
        inputs_.trace->AddTrace(0, t + " W: " + command);
        inputs_.trace->AddTrace(1, t + " R: " + reply);
    }
    return ex.failed ? 1 : 0;
}

// ---- Readers -------------------------------------------------------------------

int TControllerLink::ReadSystemData(std::int32_t mask, bool withTime, TFields& fields, int count) {
    // Filling with NO_VALUE first means every item the chosen reader does not set reads as absent.
    fields.fill(NO_VALUE);
    if (IsAutomationPlatform()) return ReadHostData(mask, fields);
    return ReadCryxData(mask, withTime, fields, count);
}

int TControllerLink::ReadCryxData(std::int32_t mask, bool withTime, TFields& fields, int count) {
    // The field and its status come from the host when it has them. The
    // field is read whenever its status or its value is used.
    const bool fromHost = count >= 3 && run_.HostHasGetField;
    std::int32_t k = 0;
    double t0 = 0;
    bool hostRead = false;
    double hostField = 0;
    std::int32_t hostStatus = 0;
    if (fromHost) {
        // k keeps mask bits 0 to 2, and bit 2 is then cleared from the controller request because
        // that value comes from the host. For example, mask 7 gives k = 7 and sends GETDAT? 3.
        k = mask & 7;
        mask &= ~std::int32_t{4};
        t0 = ControllerTime();
        // The host is asked only when bit 0 or bit 2 was requested. A throwing GetField leaves
        // hostRead false.
        if (k & 5) {
            try {
                hostRead = host_.GetField(hostField, hostStatus) == 0;
            } catch (const std::exception& e) {
                status_.ShowStatus(StatusLevel::LogOnly, std::string("GetField: ") + e.what());
            }
        }
    }
    std::string reply;
    int result = 0;
    // With withTime the command ends in " 1", so mask 3 gives "GETDAT? 3 1".
    const std::string command = "GETDAT? " + std::to_string(mask) + (withTime ? " 1" : "");
    // This uses SendCommand, so the lock is taken per exchange and other threads may interleave
    // between a reader's exchanges.
    if (SendCommand(command, reply) != 0)
        result = 1;
    else
        ParseDataReply(reply, fields, count);
    // A field the host did not give is not invented; a status word that was
    // not read stays NO_VALUE.
    if (fromHost && result == 0) {
        // When the host is involved, the time slot holds the local time taken before the exchange.
        fields[0] = t0;
        if ((k & 1) && hostRead) {
            if (const auto word = StatusWord(fields[1])) {
                // Bit 31 and bits 4 to 7 of the controller word are cleared, and the low four bits
                // of the host status go into bits 4 to 7. For example, word 4369 (0x1111) with
                // host status 3 gives 0x1131, which is 4401.
                const std::uint32_t w = (*word & 0x7FFFFFFFu & ~0xF0u) |
                                        ((static_cast<std::uint32_t>(hostStatus) & 0xF) << 4);
                fields[1] = w;
            }
        }
        if ((k & 4) && hostRead) fields[3] = hostField;
    }
    // The oven's thermometer stands in for the system temperature.
    if (count >= 2 && inputs_.ovenInstalled() && ReadOvenTemperature(fields) != 0) result = 1;
    return result;
}

int TControllerLink::ReadOvenTemperature(TFields& fields) {
    std::string reply;
    // The reply is parsed into a separate array, so only fields[2] of the caller's array changes.
    if (SendCommand("GETDAT? 2 1 2", reply) != 0) return 1;
    TFields oven{};
    ParseDataReply(reply, oven, 2);
    fields[2] = oven[2];
    return 0;
}

int TControllerLink::ReadHostData(std::int32_t mask, TFields& fields) {
    if (Tracing())
        inputs_.trace->AddTrace(
            0, FormatFixed(inputs_.timeStamp->VX_TimeStamp(), 3) + " Get CRYX fields");
    // A host call that raises reads as a failed one.
    const auto read = [this](const char* what, auto&& call) {
        try {
            return call();
        } catch (const std::exception& e) {
            status_.ShowStatus(StatusLevel::LogOnly, std::string(what) + ": " + e.what());
            return std::int32_t{-1};
        }
    };
    std::int32_t c = 0, ts = 0, hs = 0;
    double t = NO_VALUE, h = NO_VALUE;
    const std::int32_t rc = read("GetChamber", [&] { return host_.GetChamber(c); });
    const std::int32_t rt = read("GetTemperature", [&] { return host_.GetTemperature(t, ts); });
    const std::int32_t rh = read("GetField", [&] { return host_.GetField(h, hs); });
    const bool ok = rc == 0 && rt == 0 && rh == 0;
    fields[0] = inputs_.timeStamp->VX_TimeStamp();
    // A word from statuses that were not all read would look valid: leave it out.
    fields[1] =
        ok ? static_cast<double>((ts & 0xFF) + (hs & 0xFF) * 256 + (c & 0xFF) * 65536) : NO_VALUE;
    fields[2] = rt == 0 ? t : NO_VALUE;
    fields[3] = rh == 0 ? h : NO_VALUE;
    fields[4] = 0;
    double p = NO_VALUE;
    std::int32_t ps = 0;
    // A failed pressure call leaves fields[5] at NO_VALUE and does not count as a failure.
    if (read("GetPressure", [&] { return host_.GetPressure(p, ps); }) == 0) fields[5] = p;
    // The coil thermometer answers for its own data item.
    if (inputs_.coilThermometer) {
        const int item = inputs_.coilThermometer->DataItem();
        // Only items 0 to 29 are considered, which keeps the shift inside 32 bits. The value goes
        // to fields[item + 1] only when mask asks for that item.
        if (item >= 0 && item < 30) {
            const std::uint32_t bits = 1u << item;
            if ((static_cast<std::uint32_t>(mask) & bits) == bits)
                fields[static_cast<std::size_t>(item) + 1] =
                    inputs_.coilThermometer->LatestTemperature();
        }
    }
    int result = ok ? 0 : 1;
    if (inputs_.ovenInstalled() && ReadOvenTemperature(fields) != 0) result = 1;
    return result;
}

int TControllerLink::ReadSystemStatus(int& temperature, int& field, int& chamber, int& fourth) {
    TFields fields{};
    // Any read failure returns 1 and leaves the outputs untouched.
    if (ReadSystemData(1, true, fields, 30) != 0) return 1;
    // A word that did not read is no status: failure, outputs unchanged.
    const auto s = StatusWord(fields[1]);
    if (!s) {
        status_.ShowStatus(StatusLevel::LogOnly, "Controller status word not read");
        return 1;
    }
    // The controller word packs four 4-bit statuses, the host word 8-bit ones. For example, 4401
    // (0x1131) from the controller gives 1, 3, 1, 1, and 66305 (0x10301) from the host gives 1, 3,
    // 1, 0.
    const bool wide = IsAutomationPlatform();
    const int bits = wide ? 8 : 4;
    const std::uint32_t m = wide ? 0xFF : 0xF;
    temperature = static_cast<int>(*s & m);
    field = static_cast<int>((*s >> bits) & m);
    chamber = static_cast<int>((*s >> (2 * bits)) & m);
    fourth = static_cast<int>((*s >> (3 * bits)) & m);
    return 0;
}

bool TControllerLink::SequenceRunning(bool byDefault) {
    // In mode 1 a reply starting with '0' means stopped and any other first character means
    // running. A failed or empty reply falls back to byDefault.
    if (run_.SequenceRunMode == 1) {
        std::string reply;
        if (SendCommand("SEQSTAT?", reply) != 0 || reply.empty()) return byDefault;
        return reply[0] != '0';
    }
    if (run_.SequenceRunMode == 2) {
        // In mode 2 the host is asked first, then run_.MacroRunning is read; a throw from
        // GetMacroState yields byDefault.
        try {
            host_.GetMacroState();
        } catch (const std::exception& e) {
            status_.ShowStatus(StatusLevel::LogOnly, std::string("GetMacroState: ") + e.what());
            return byDefault;
        }
        return run_.MacroRunning != 0;
    }
    return byDefault;
}

// The local time stamp serves every platform: readings carry it too, so the
// two compare without a clock offset.
double TControllerLink::ControllerTime() {
    return inputs_.timeStamp->VX_TimeStamp();
}

std::string TControllerLink::ControllerTimeText() {
    return FormatFixed(ControllerTime(), 3);
}

double TControllerLink::ReadPressure() {
    if (!IsAutomationPlatform()) {
        std::string reply;
        if (SendCommand("$GETONE? 52", reply) != 0) return NO_VALUE;
        std::array<double, 1> v{};
        ParseNumberList(reply, v, 0);
        return v[0];
    }
    double p = NO_VALUE;
    std::int32_t status = 0;
    std::int32_t r = -1;
    try {
        r = host_.GetPressure(p, status);
    } catch (const std::exception& e) {
        status_.ShowStatus(StatusLevel::LogOnly, std::string("GetPressure: ") + e.what());
    }
    // Host codes 0 and 1 both count as a reading. Any other code, or an exception that leaves r at
    // -1, gives NO_VALUE.
    return r == 0 || r == 1 ? p : NO_VALUE;
}

std::int32_t TControllerLink::RegisterForRedirects(std::int32_t hWnd, std::uint32_t message) {
    // The lock keeps registration from overlapping an exchange or the unload.
    std::lock_guard g(mutex_);
    return library_.RegisterForRedirects(hWnd, message);
}

void TControllerLink::UnregisterFromRedirects(std::int32_t registration) {
    std::lock_guard g(mutex_);
    library_.UnregisterFromRedirects(registration);
}

std::unique_ptr<IControllerChannel> ControllerLinkFactory::operator()(RunState& run,
                                                                      HostObject& host,
                                                                      StatusSink& status) const {
    // Each call makes a separate link from a copy of the factory's inputs. Shared members given to
    // the factory are shared by every link it makes, while null members get fresh defaults in each
    // link.
    return std::make_unique<TControllerLink>(run, host, status, inputs_);
}

}  // namespace vsm
