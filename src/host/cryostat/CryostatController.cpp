/*
 * Interprets the platform-1 controller's text commands against the shared cryostat model and
 * builds replies in its comma-separated, ";"-terminated format. Execute upper-cases and trims each
 * command, drops a leading "FORCE ", and then dispatches on the first matching prefix. Query
 * prefixes ending in "?" are tested before the set command of the same word, because the set
 * prefix would match them too. Set commands leave the reply empty, and errors clear it and fill a
 * code and a text. Commands are serialized by the controller's own mutex, while the model locks
 * itself.
 */
#include "host/cryostat/CryostatController.h"

#include <vector>

#include "platform/NumberFormat.h"

namespace vsm {

namespace {

bool BeginsWith(const std::string& text, const char* prefix) {
    // A search from position 0 can only match at the start, so this is a prefix test.
    return text.rfind(prefix, 0) == 0;
}

// The numbers after the keyword, separated by blanks or commas, ";" ending
// them. nullopt when any is not a number.
std::optional<std::vector<double>> Numbers(const std::string& text) {
    std::vector<double> out;
    std::string item;
    const auto flush = [&]() -> bool {
        if (item.empty()) return true;
        const auto v = ParseDouble(item);
        item.clear();
        if (!v) return false;
        out.push_back(*v);
        return true;
    };
    for (char c : text) {
        if (c == ';') break;
        if (c == ' ' || c == ',' || c == '\t') {
            if (!flush()) return std::nullopt;
        } else {
            item += c;
        }
    }
    if (!flush()) return std::nullopt;
    return out;
}

std::string Join(const std::vector<double>& values) {
    std::string out;
    // Values are joined by commas and end with ";", so an empty list gives just ";".
    for (double v : values) out += (out.empty() ? "" : ",") + FormatGeneral(v);
    return out + ";";
}

bool IsWhole(double v) {
    return v == static_cast<double>(static_cast<std::int32_t>(v));
}

}  // namespace

CryostatController::CryostatController(std::shared_ptr<Cryostat> cryostat)
    : cryostat_(std::move(cryostat)) {}

std::uint32_t CryostatController::StatusWord() {
    const auto t = cryostat_->Temperature();
    const auto f = cryostat_->Field();
    const auto c = cryostat_->ChamberStatus();
    // Four bits per status, with bit 12 always set. For example, temperature 1, field 4 and
    // chamber 3 give 0x1341, which is 4929. Any status above 15 would lose its high bits.
    return (static_cast<std::uint32_t>(t.status) & 0xF) |
           ((static_cast<std::uint32_t>(f.status) & 0xF) << 4) |
           ((static_cast<std::uint32_t>(c) & 0xF) << 8) | (1u << 12);
}

CryostatController::Answer CryostatController::Execute(const std::string& command) {
    std::lock_guard g(mutex_);
    Answer a;
    // Matching uses the upper-cased copy, while error texts quote the original `command`.
    std::string cmd = ToUpper(Trim(command));
    // Set commands carry "FORCE " while the controller's sequence runs.
    if (BeginsWith(cmd, "FORCE ")) cmd = std::string(Trim(cmd.substr(6)));
    const auto fail = [&](std::int32_t code, const std::string& text) {
        a.errorCode = code;
        a.errorText = text;
        a.reply.clear();
        return a;
    };
    const auto params = [&](std::size_t keywordLength) {
        return Numbers(cmd.substr(keywordLength));
    };
    const auto badParams = [&] { return fail(BadParameter, "Parameter error: " + command); };

    if (BeginsWith(cmd, "FIELD?")) {
        const auto f = cryostat_->Field();
        const auto t = cryostat_->FieldTarget();
        // The reply mixes the present field value with the target's rate, approach and mode.
        a.reply = Join({f.value, t.rate, double(t.approach), double(t.mode)});
    } else if (BeginsWith(cmd, "FIELD")) {
        const auto v = params(5);
        // Only two or four numbers are accepted; three is a parameter error, not a partial
        // set-point.
        if (!v || (v->size() != 2 && v->size() != 4)) return badParams();
        // "FIELD field rate" ends persistent, approaching without overshoot.
        const double approach = v->size() == 4 ? (*v)[2] : Cryostat::NoOvershoot;
        const double mode = v->size() == 4 ? (*v)[3] : Cryostat::Persistent;
        if (!IsWhole(approach) || !IsWhole(mode)) return badParams();
        if (cryostat_->SetField((*v)[0], (*v)[1], static_cast<int>(approach),
                                static_cast<int>(mode)) != 0)
            return fail(Refused, "Field setting out of range: " + command);
    } else if (BeginsWith(cmd, "TEMP?")) {
        const auto t = cryostat_->TemperatureTarget();
        a.reply = Join({t.temperature, t.rate, double(t.approach)});
    } else if (BeginsWith(cmd, "TEMP ")) {
        const auto v = params(5);
        if (!v || v->size() != 3 || !IsWhole((*v)[2])) return badParams();
        if (cryostat_->SetTemperature((*v)[0], (*v)[1], static_cast<int>((*v)[2])) != 0)
            return fail(Refused, "Temperature setting out of range: " + command);
    } else if (BeginsWith(cmd, "CHAMBER?")) {
        a.reply = std::to_string(cryostat_->ChamberCode()) + ";";
    } else if (BeginsWith(cmd, "CHAMBER")) {
        const auto v = params(7);
        if (!v || v->size() != 1 || !IsWhole((*v)[0])) return badParams();
        if (cryostat_->SetChamber(static_cast<int>((*v)[0])) != 0)
            return fail(Refused, "Unknown chamber code: " + command);
    } else if (BeginsWith(cmd, "GETDAT?")) {
        const auto v = params(7);
        // The first number is a bit mask of requested items; only bits 0, 1, 2 and 19 are served.
        // Mask 7 replies "7,<seconds>,<status word>,<temperature>,<field>;", while mask 8 replies
        // "0,<seconds>;", because `returned` lists only the items actually supplied.
        if (!v || v->empty() || !IsWhole((*v)[0]) || (*v)[0] < 0) return badParams();
        const auto mask = static_cast<std::uint32_t>((*v)[0]);
        std::uint32_t returned = 0;
        std::string items;
        const auto add = [&](int item, double value) {
            if (((mask >> item) & 1u) == 0) return;
            returned |= 1u << item;
            items += "," + FormatGeneral(value);
        };
        // The time is read before the items, and each item is read separately from the model, so
        // the values need not share one instant.
        const double t = cryostat_->Seconds();
        add(0, StatusWord());
        add(1, cryostat_->Temperature().value);
        add(2, cryostat_->Field().value);
        add(19, cryostat_->Pressure());
        a.reply = std::to_string(returned) + "," + FormatFixed(t, 3) + items + ";";
    } else if (BeginsWith(cmd, "SEQSTAT?")) {
        a.reply = std::to_string(cryostat_->SequenceState()) + ";";
    } else if (BeginsWith(cmd, "HOLDOFF")) {
        const auto v = params(7);
        if (!v || v->empty()) return badParams();
        // Any positive first number holds; zero or a negative number releases. Extra numbers are
        // ignored.
        cryostat_->SetHoldoff((*v)[0] > 0);
    } else if (BeginsWith(cmd, "$LIMITS?")) {
        const auto l = cryostat_->GetLimits();
        const std::string rest = cmd.substr(8);
        // The selector is the first number after the first digit. "$LIMITS? FIELD 2" gives 2 and
        // the rate range. With no digit, the search returns npos, the substring is empty, `which`
        // stays 0, and the command fails.
        const auto v =
            Numbers(rest.substr(std::min(rest.find_first_of("0123456789"), rest.size())));
        const int which = v && !v->empty() ? static_cast<int>((*v)[0]) : 0;
        // "FIELD" is tested before "TEMP", so a command naming both answers for the field.
        if (rest.find("FIELD") != std::string::npos && which == 1)
            a.reply = Join({-l.maxField, l.maxField, 0.01});
        else if (rest.find("FIELD") != std::string::npos && which == 2)
            a.reply = Join({l.minFieldRate, l.maxFieldRate});
        else if (rest.find("TEMP") != std::string::npos && which == 1)
            a.reply = Join({l.minTemperature, l.maxTemperature, 0.001});
        else if (rest.find("TEMP") != std::string::npos && which == 2)
            a.reply = Join({l.minTemperatureRate, l.maxTemperatureRate});
        else
            return badParams();
    } else if (BeginsWith(cmd, "$LIMITS TEMP")) {
        const auto v = params(12);
        if (!v || v->size() != 3) return badParams();
        // Selector 1 replaces the temperature range and 2 the rate range; the model receives the
        // two bounds unchecked here.
        if ((*v)[0] == 1)
            cryostat_->SetTemperatureRange((*v)[1], (*v)[2]);
        else if ((*v)[0] == 2)
            cryostat_->SetTemperatureRateRange((*v)[1], (*v)[2]);
        else
            return badParams();
    } else if (BeginsWith(cmd, "MAGCNF?")) {
        a.reply = FormatGeneral(cryostat_->GetLimits().maxField) + ",2000,35,4,4,30,30;";
    } else if (BeginsWith(cmd, "LINE?")) {
        a.reply = "60;";
    } else if (BeginsWith(cmd, "CLT?")) {
        a.reply = std::to_string(cltValue_) + ";";
    } else if (BeginsWith(cmd, "SHUTDOWN")) {
        // Temperature control to standby; "SHUTDOWN n" keeps n - 1 for "CLT?".
        const auto v = params(8);
        if (!v || v->size() > 1) return badParams();
        // "SHUTDOWN 3" stores 2 for "CLT?"; without a number the stored value stays unchanged.
        if (v->size() == 1) cltValue_ = static_cast<int>((*v)[0]) - 1;
        cryostat_->Standby();
    } else if (BeginsWith(cmd, "TIME_SMP?")) {
        a.reply = FormatFixed(cryostat_->Seconds(), 3) + ";";
    } else if (BeginsWith(cmd, "$GETONE?")) {
        const auto v = params(8);
        // Only item 52 is served, and it returns the pressure.
        if (!v || v->size() != 1 || (*v)[0] != 52) return badParams();
        a.reply = FormatGeneral(cryostat_->Pressure()) + ";";
    } else if (BeginsWith(cmd, "USERTEMP?")) {
        a.reply = userTemp_ + ";";
    } else if (BeginsWith(cmd, "USERTEMP")) {
        const auto v = params(8);
        if (!v || v->empty()) return badParams();
        // Three or more numbers replace the stored text, with the trailing ";" cut so that
        // "USERTEMP?" can add it back. One or two numbers are accepted but change nothing.
        if (v->size() >= 3) userTemp_ = Join(*v).substr(0, Join(*v).size() - 1);
    } else if (BeginsWith(cmd, "TBLMODE") || BeginsWith(cmd, "TABLE") ||
               BeginsWith(cmd, "$ALT_TEMP") || BeginsWith(cmd, "MAPFUN") ||
               BeginsWith(cmd, "MAPDAT")) {
        // Data-channel set-up: accepted, nothing in the model depends on it.
    } else {
        // Any prefix not matched above, including a bare "FORCE", ends up here with error code 1.
        return fail(UnknownCommand, "Unknown command: " + command);
    }
    return a;
}

}  // namespace vsm
