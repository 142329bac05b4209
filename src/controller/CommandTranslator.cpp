/*
 * Turns controller command strings into HostObject calls and formats the replies. TranslateCommand
 * matches its rules in a fixed order on an uppercased copy, while reading values from the items of
 * the original text. Read-backs and the CHAMBER set return at once, but the FIELD and TEMP set
 * rules fall through to the later checks. Every host call goes through Host, which logs and
 * swallows std::exception, so a failed read leaves its zero-initialised outputs in the reply.
 * TranslateDataRequest packs the field, temperature and chamber readings with the time stamp into
 * the list that GETDAT? returns.
 */
#include "controller/CommandTranslator.h"

#include <array>
#include <limits>

#include "controller/ReplyParsing.h"
#include "core/RunState.h"
#include "hostlink/HostObject.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {

namespace {

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}
bool BeginsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Joins the values with single spaces, e.g. {-5, 5, 5} gives "-5 5 5".
std::string Blanked(std::initializer_list<double> values) {
    std::string out;
    for (double v : values) out += (out.empty() ? "" : " ") + FormatGeneral(v);
    return out;
}

}  // namespace

int FieldApproachCode(Platform platformKind) {
    // Benchex completes a two-number FIELD with approach 0 and persistent mode 1; every other
    // platform uses 1 and 0.
    return platformKind == Platform::Benchex ? 0 : 1;
}
int PersistentModeCode(Platform platformKind) {
    return platformKind == Platform::Benchex ? 1 : 0;
}

TCommandTranslator::TCommandTranslator(RunState& run, HostObject& host, StatusSink& status,
                                       IControllerTimeStamp& timeStamp,
                                       IBaseModuleObjects* baseModule,
                                       ICoilThermometerItem* coilThermometer)
    : run_(run),
      host_(host),
      status_(status),
      timeStamp_(timeStamp),
      baseModule_(baseModule),
      coilThermometer_(coilThermometer) {}

// Only std::exception is caught here; the ControllerCommandError that the rules raise is thrown
// outside these calls.
template <class F>
void TCommandTranslator::Host(const char* what, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        status_.ShowStatus(StatusLevel::LogOnly,
                           std::string("Controller translation: ") + what + ": " + e.what());
    }
}

std::uint32_t TCommandTranslator::CoilItemBits() const {
    if (!coilThermometer_) return 0;
    const int item = coilThermometer_->DataItem();
    // Only items 0..31 map to a bit, which keeps the shift in range; any other item, or no
    // thermometer, gives 0.
    return item >= 0 && item < 32 ? 1u << item : 0;
}

int TCommandTranslator::TranslateCommand(const std::string& command, std::string& reply) {
    const std::string cmd = ToUpper(command);
    const auto items = SplitCommandItems(command);
    // A FORCE prefix shifts every value one item on, so "FORCE TEMP 10 2 0" reads items 2..4.
    const std::size_t k = BeginsWith(cmd, "FORCE") ? 2 : 1;
    // last is the index of the last value the rule reads; with k 1, TEMP needs index 3, which the
    // message reports as 3 values.
    const auto need = [&](std::size_t last, const char* rule) {
        if (items.size() <= last)
            throw ControllerCommandError("\"" + command + "\": " + rule + " needs " +
                                         std::to_string(last - k + 1) + " values");
    };
    // A set-point that does not read must not become 0 K or 0 Oe.
    const auto number = [&](std::size_t i, const char* rule) {
        if (const auto v = ReadLeadingNumber(items[i])) return *v;
        throw ControllerCommandError("\"" + command + "\": " + rule + " value \"" + items[i] +
                                     "\" is not a number");
    };
    const auto integer = [&](std::size_t i, const char* rule) {
        const auto v = ReadLeadingInteger(items[i]);
        // Values outside int32 are refused as non-integers rather than truncated.
        if (v && *v >= std::numeric_limits<std::int32_t>::min() &&
            *v <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(*v);
        throw ControllerCommandError("\"" + command + "\": " + rule + " value \"" + items[i] +
                                     "\" is not an integer");
    };

    // The magnet and temperature limits.
    if (BeginsWith(cmd, "$LIMITS?")) {
        // The text after the 8-character "$LIMITS?". "2" is tested before "1", and a request with
        // neither leaves reply untouched.
        const std::string rest = cmd.substr(8);
        const bool two = Has(rest, "2");
        const bool one = Has(rest, "1");
        if (Has(rest, "FIELD")) {
            std::array<double, 3> v{};
            Host("GetMagnetLimits", [&] { host_.GetMagnetLimits(v); });
            if (two)
                reply = Blanked({v[1], v[2]});
            else if (one)
                reply = Blanked({-v[0], v[0], v[0]});
        } else if (Has(rest, "TEMP")) {
            std::array<double, 4> v{};
            Host("GetTempLimits", [&] { host_.GetTempLimits(v); });
            if (two)
                reply = Blanked({v[2], v[3], v[1]});
            else if (one)
                reply = Blanked({v[0], v[1], v[1]});
        }
        return 0;
    }
    // The host's sequence state.
    if (BeginsWith(cmd, "SEQSTAT?")) {
        Host("GetMacroState", [&] { host_.GetMacroState(); });
        // The reply comes from the run state's MacroRunning, not from the host call.
        reply = std::to_string(run_.MacroRunning.load());
        return 0;
    }
    // Field read-back: the rate, approach and mode it gives are the ones a
    // two-number "FIELD" completes.
    if (BeginsWith(cmd, "FIELD?")) {
        double h = 0;
        std::int32_t status = 0;
        Host("GetField", [&] { host_.GetField(h, status); });
        reply = FormatGeneral(h) + ",100,0,0;";
        return 0;
    }
    // Field set: "FIELD field rate" (as the magnet-persistence switch sends it) is
    // completed with the platform's approach and persistent mode.
    if (Has(cmd, "FIELD") && !Has(cmd, "?")) {
        // Exactly two values after the keyword take the platform codes; any other count must
        // supply four values.
        if (items.size() == k + 2) {
            const double h = number(k, "FIELD"), r = number(k + 1, "FIELD");
            Host("SetField", [&] {
                host_.SetField(h, r, FieldApproachCode(run_.platformKind),
                               PersistentModeCode(run_.platformKind));
            });
        } else {
            need(k + 3, "FIELD");
            const double h = number(k, "FIELD"), r = number(k + 1, "FIELD");
            const auto a = integer(k + 2, "FIELD"), m = integer(k + 3, "FIELD");
            Host("SetField", [&] { host_.SetField(h, r, a, m); });
        }
    }
    // Temperature read-back.
    if (BeginsWith(cmd, "TEMP?")) {
        double t = 0;
        std::int32_t status = 0;
        Host("GetTemperature", [&] { host_.GetTemperature(t, status); });
        reply = FormatGeneral(t) + ",10,0;";
        return 0;
    }
    // Temperature set.
    if (Has(cmd, "TEMP") && !Has(cmd, "?") && !Has(cmd, "USERTEMP")) {
        need(k + 2, "TEMP");
        const double t = number(k, "TEMP"), r = number(k + 1, "TEMP");
        const auto a = integer(k + 2, "TEMP");
        Host("SetTemperature", [&] { host_.SetTemperature(t, r, a); });
    }
    // Chamber read-back.
    if (BeginsWith(cmd, "CHAMBER?")) {
        std::int32_t status = 0;
        Host("GetChamber", [&] { host_.GetChamber(status); });
        reply = std::to_string(status);
        return 0;
    }
    // Chamber set.
    if (BeginsWith(cmd, "CHAMBER")) {
        // The code is read from items[1]; FORCE does not shift it.
        if (items.size() < 2)
            throw ControllerCommandError("\"" + command + "\": CHAMBER needs a code");
        const auto code = integer(1, "CHAMBER");
        Host("SetChamber", [&] { host_.SetChamber(code); });
        return 0;
    }
    // The time stamp of the readings.
    if (BeginsWith(cmd, "TIME_SMP?")) {
        reply = FormatFixed(timeStamp_.VX_TimeStamp(), 3);
        return 0;
    }
    if (BeginsWith(cmd, "GETDAT?")) TranslateDataRequest(command, reply);
    if (run_.platformKind == Platform::Benchex && BeginsWith(cmd, "USERTEMP")) UserTemp(items);
    return 0;
}

void TCommandTranslator::UserTemp(const std::vector<std::string>& items) {
    if (!baseModule_) {
        status_.ShowStatus(StatusLevel::LogOnly,
                           "Controller translation: USERTEMP: no base module to switch");
        return;
    }
    // Any nonzero leading integer in items[1] selects 1; a missing item gives 0.
    const std::int32_t n = items.size() > 1 && LeadingInteger(items[1]) != 0 ? 1 : 0;
    double v = 0;
    // Each step runs only while every earlier one returned 0. Object 41 is read first, the control
    // sets load only when switching to 1, and object 37 is written only when the value read
    // exceeds 2. The first nonzero code is the one reported.
    int r = baseModule_->ReadObject(41, v);
    if (r == 0) r = baseModule_->WriteObject(15, n);
    if (r == 0 && n == 1) r = baseModule_->LoadTemperatureControlSets();
    if (r == 0 && v > 2) r = baseModule_->WriteObject(37, 1);
    if (r != 0)
        status_.ShowStatus(StatusLevel::Error,
                           "Unable to switch the base module's temperature "
                           "control (code " +
                               std::to_string(r) + ")");
}

int TCommandTranslator::TranslateDataRequest(const std::string& command, std::string& reply) {
    double h = 0, t = 0;
    std::int32_t fieldStatus = 0, tempStatus = 0, chamberStatus = 0;
    // All three readings and the time stamp are taken before the command is checked, so even an
    // empty command queries the host.
    Host("GetField", [&] { host_.GetField(h, fieldStatus); });
    Host("GetTemperature", [&] { host_.GetTemperature(t, tempStatus); });
    Host("GetChamber", [&] { host_.GetChamber(chamberStatus); });
    const double now = timeStamp_.VX_TimeStamp();
    // The four-bit layout of the controller's word: each status kept in its own
    // field.
    const std::uint32_t s = (static_cast<std::uint32_t>(tempStatus) & 0xF) |
                            ((static_cast<std::uint32_t>(fieldStatus) & 0xF) << 4) |
                            ((static_cast<std::uint32_t>(chamberStatus) & 0xF) << 8);

    if (command.empty()) return -1;
    const auto items = SplitCommandItems(command);
    // A command without a mask item answers nothing and leaves reply untouched.
    if (items.size() < 2) return 0;
    // Mask bits 1, 2 and 4 select the status word, the temperature and the field, and r echoes the
    // bits answered. So mask 7 gives "7,time,s,t,h;".
    const auto mask = static_cast<std::uint32_t>(LeadingInteger(items[1]));

    std::uint32_t r = 0;
    std::string body = FormatFixed(now, 3) + ",";
    if (mask & 1u) {
        // Example: temperature status 1, field 2 and chamber 3 give 0x321, sent as 801; each
        // status is cut to its low four bits.
        body += std::to_string(s) + ",";
        r |= 1u;
    }
    if (mask & 2u) {
        body += FormatGeneral(t) + ",";
        r |= 2u;
    }
    if (mask & 4u) {
        body += FormatGeneral(h) + ";";
        r |= 4u;
    }
    if (run_.platformKind == Platform::Benchex) {
        const std::uint32_t c = CoilItemBits();
        // The coil value is added when the mask holds the coil item's bit. It is NO_VALUE when
        // there is no base module or reading object 19 fails.
        if ((mask & c) == c) {
            double v = NO_VALUE;
            if (!baseModule_ || baseModule_->ReadObject(19, v) != 0) v = NO_VALUE;
            // One more item of the same list: the readers stop at the first ";".
            if (body.back() == ';') body.back() = ',';
            body += FormatGeneral(v) + ";";
            r |= c;
        }
    }
    // The answered bits lead the reply, before the time stamp.
    reply = std::to_string(r) + "," + body;
    return 0;
}

}  // namespace vsm
