/*
 * Simulates the platform-1 controller. SimulateCommand takes the lock, settles any ramp whose time
 * has passed, strips a FORCE prefix and then dispatches on the command's prefix in Simulate, which
 * writes the reply and returns true on failure. Set commands change the statuses and start ramps,
 * while GETDAT? returns the table entries asked for after refreshing entry 0 with the packed
 * status word. Other threads write the table and the sequence state through the locked setters.
 */
#include "controller/ControllerSimulator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "controller/ReplyParsing.h"
#include "core/RunState.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace {

// This is indexed by chamber code 0 to 5; ChamberStatus returns nullopt outside that range.
constexpr std::array<int, 6> kChamberStatus = {3, 1, 2, 8, 9, 7};

bool BeginsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The blank-separated numbers at the start of `text`.
std::vector<double> LeadingNumbers(std::string_view text) {
    // Tokens end at a blank or a semicolon, and reading stops at the first token ParseDouble
    // rejects. So "1000 5 0 1" gives four numbers, and "10 x 3" gives only 10.
    std::vector<double> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto begin = text.find_first_not_of(' ', at);
        if (begin == std::string_view::npos) break;
        const auto end = std::min(text.find_first_of(" ;", begin), text.size());
        const auto n = ParseDouble(text.substr(begin, end - begin));
        if (!n) break;
        out.push_back(*n);
        at = end;
    }
    return out;
}

std::string Join(std::initializer_list<double> values) {
    std::string out;
    // Values are comma-separated with no trailing comma; an empty list gives an empty string.
    for (double v : values) out += (out.empty() ? "" : ",") + FormatGeneral(v);
    return out;
}

}  // namespace

double LocalDateTimeDays(WallTime t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    // The local calendar fields are counted as a plain date below, so the time-zone offset is
    // included. For example, local 31 December 1899 at 18:00 gives 1 + 64800/86400 = 1.75.
    localtime_r(&secs, &local);
    using namespace std::chrono;
    const year_month_day ymd{year{local.tm_year + 1900}, month{unsigned(local.tm_mon + 1)},
                             day{unsigned(local.tm_mday)}};
    const auto days = (sys_days{ymd} - sys_days{year{1899} / December / 30}).count();
    // This adds back the fraction of a second that to_time_t drops.
    const double subSecond =
        duration<double>(t - system_clock::from_time_t(secs)).count();  // in [0, 1)
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + subSecond;
    return static_cast<double>(days) + seconds / 86400.0;
}

TControllerSimulator::Environment DefaultSimulatorEnvironment(const Clock& clock) {
    // One engine is shared by all copies of the environment and guarded by its own mutex, because
    // random may be called from any thread.
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    auto engineLock = std::make_shared<std::mutex>();
    TControllerSimulator::Environment env;
    // The clock is captured by reference, so it must outlive the simulator.
    env.localDateTime = [&clock] { return LocalDateTimeDays(clock.WallNow()); };
    env.random = [engine, engineLock] {
        std::lock_guard g(*engineLock);
        return std::uniform_real_distribution<double>(0.0, 1.0)(*engine);
    };
    env.limits = [] { return TInstrumentLimits{}; };
    env.ovenMaxTemp = [] { return std::optional<double>(); };
    return env;
}

TControllerSimulator::TControllerSimulator(Environment env) : env_(std::move(env)) {
    // Entries left at NO_VALUE are skipped by GETDAT? until SetDataEntry fills them.
    state_.SimDataTable.fill(NO_VALUE);
    state_.SimDataTable[0] = 4352;
    state_.SimDataTable[1] = 1.9;
    state_.SimDataTable[2] = 160000;
    state_.SimDataTable[3] = 10;
}

std::optional<int> TControllerSimulator::ChamberStatus(int code) {
    if (code < 0 || code >= static_cast<int>(kChamberStatus.size())) return std::nullopt;
    return kChamberStatus[static_cast<std::size_t>(code)];
}

void TControllerSimulator::SetDataEntry(int entry, double value) {
    std::lock_guard g(mutex_);
    // An out-of-range entry is ignored.
    if (entry >= 0 && entry < static_cast<int>(state_.SimDataTable.size()))
        state_.SimDataTable[static_cast<std::size_t>(entry)] = value;
}

void TControllerSimulator::SetSequenceState(int state) {
    std::lock_guard g(mutex_);
    state_.SimSequenceState = state;
}

TControllerSimulator::State TControllerSimulator::Snapshot() const {
    std::lock_guard g(mutex_);
    return state_;
}

double TControllerSimulator::SecondsSince1998() const {
    // This subtracts 35800 days and converts to seconds; for example, 35801.5 gives 129600 s.
    return (env_.localDateTime() - 35800.0) * 86400.0;
}

double TControllerSimulator::StatusWord() const {
    // The chamber code is kept inside the table, so its status always exists.
    return 4096 + state_.SimTempStatus + 16 * state_.SimFieldStatus +
           256 * ChamberStatus(state_.SimChamberCode).value_or(0);
}

// `numbers`: the target and the rate (per `secondsPerUnit` seconds). The
// status settles after the time the move from the previous target takes; the
// values are the host's and stay. A set-point without a rate changes the
// status only.
void TControllerSimulator::StartRamp(Ramp& ramp, const std::vector<double>& numbers,
                                     std::size_t entry, double secondsPerUnit, int doneStatus) {
    ramp.active = false;
    // With fewer than two numbers, or a rate that is zero, negative or NaN, the ramp stays
    // inactive and the caller's status holds.
    if (numbers.size() < 2 || !(numbers[1] > 0)) return;
    // The distance is measured from the previous target, or from the table entry on the first
    // ramp; a NO_VALUE start settles at the next command. For example, a field move from 0 to 1000
    // at 10 per second settles after 100 s, and a temperature move from 300 to 310 at 2 K/min
    // settles after 300 s.
    const double from = ramp.lastTarget.value_or(state_.SimDataTable[entry]);
    const double distance = from == NO_VALUE ? 0 : std::abs(numbers[0] - from);
    ramp.active = true;
    ramp.settleAt = SecondsSince1998() + distance / (numbers[1] / secondsPerUnit);
    ramp.doneStatus = doneStatus;
    ramp.lastTarget = numbers[0];
}

void TControllerSimulator::FollowRamp(Ramp& ramp, int& status) {
    // This is checked only at the start of each SimulateCommand, so a settled status shows on the
    // first command after settleAt.
    if (!ramp.active || SecondsSince1998() < ramp.settleAt) return;
    status = ramp.doneStatus;
    ramp.active = false;
}

bool TControllerSimulator::SimulateCommand(const std::string& command, std::string& reply) {
    std::lock_guard g(mutex_);
    reply.clear();
    FollowRamp(fieldRamp_, state_.SimFieldStatus);
    FollowRamp(tempRamp_, state_.SimTempStatus);
    // The first six characters of a FORCE command are dropped; min keeps substr in range for a
    // shorter command.
    return Simulate(BeginsWith(command, "FORCE")
                        ? command.substr(std::min<std::size_t>(6, command.size()))
                        : command,
                    reply);
}

bool TControllerSimulator::Simulate(const std::string& cmd, std::string& reply) {
    const auto from = [&cmd](std::size_t i) {
        return i < cmd.size() ? std::string_view(cmd).substr(i) : std::string_view();
    };
    State& s = state_;
    // Each query form ("FIELD?", "CHAMBER?", "USERTEMP?") is tested before its set form, which
    // would otherwise match it.
    if (BeginsWith(cmd, "FIELD?")) {
        reply = FormatGeneral(s.SimDataTable[2]) + " 20.0";
        return false;
    }
    if (BeginsWith(cmd, "FIELD")) {
        // Status 6 holds while the ramp runs, and stays if no valid rate was given.
        s.SimFieldStatus = 6;
        // "FIELD field rate approach mode": mode 1 ends driven (4), else persistent (1).
        const auto v = LeadingNumbers(from(6));
        StartRamp(fieldRamp_, v, 2, 1, v.size() >= 4 && v[3] == 1 ? 4 : 1);
        reply = ";";
        return false;
    }
    if (BeginsWith(cmd, "HOLDOFF")) return false;
    if (BeginsWith(cmd, "SHUTDOWN")) {
        // "SHUTDOWN n" keeps n - 1 for "CLT?"; the command itself is not known
        // further down, so it fails.
        if (cmd.size() > 8) {
            // The INT32_MIN check keeps n - 1 from overflowing.
            if (const auto n = FirstInteger(from(9)); n && *n > INT32_MIN) s.SimCltValue = *n - 1;
        }
        return true;
    }
    if (BeginsWith(cmd, "CHAMBER?")) {
        reply = std::to_string(s.SimChamberCode);
        return false;
    }
    if (BeginsWith(cmd, "CHAMBER")) {
        // A code the chamber does not know is refused; the state stays.
        const auto code = FirstInteger(from(8));
        if (!code || !ChamberStatus(*code)) return true;
        s.SimChamberCode = *code;
        // Entry 0 is refreshed at once, so a Snapshot shows the new chamber.
        s.SimDataTable[0] = StatusWord();
        return false;
    }
    if (BeginsWith(cmd, "CLT?")) {
        reply = std::to_string(s.SimCltValue);
        return false;
    }
    if (BeginsWith(cmd, "LINE?")) {
        reply = "60";
        return false;
    }
    if (BeginsWith(cmd, "TABLE")) return false;
    if (BeginsWith(cmd, "SEQSTAT?")) {
        reply = std::to_string(s.SimSequenceState);
        return false;
    }
    if (BeginsWith(cmd, "TEMP ")) {
        s.SimTempStatus = 2;
        StartRamp(tempRamp_, LeadingNumbers(from(5)), 1, 60, 1);  // K/min
        return false;
    }
    if (BeginsWith(cmd, "USERTEMP?")) {
        reply = "25,402,405;";
        return false;
    }
    if (BeginsWith(cmd, "USERTEMP") || BeginsWith(cmd, "MAPFUN") || BeginsWith(cmd, "MAPDAT"))
        return false;
    if (BeginsWith(cmd, "MAGCNF?")) {
        reply = "160000,2000,35,4,4,30,30;";
        return false;
    }
    if (BeginsWith(cmd, "GETDAT?")) {
        const auto mask = FirstInteger(from(8));
        // A mask that does not parse fails the command.
        if (!mask) return true;
        s.SimDataTable[0] = StatusWord();
        // A negative mask keeps its two's-complement bits, so -1 asks for all 32 entries.
        const auto bits = static_cast<std::uint32_t>(*mask);
        std::uint32_t returned = 0;
        std::string items;
        for (int k = 0; k < 32; ++k) {
            const double v = s.SimDataTable[static_cast<std::size_t>(k)];
            if (((bits >> k) & 1u) == 0 || v == NO_VALUE) continue;
            returned |= 1u << k;
            items += "," + FormatGeneral(v);
        }
        // The reply is the mask actually returned, the time to two decimals, then each value. For
        // example, mask 48 with entries 4 and 5 at NO_VALUE gives 0 and the time only.
        reply = std::to_string(returned) + "," + FormatFixed(SecondsSince1998(), 2) + items;
        return false;
    }
    if (BeginsWith(cmd, "TIME_SMP?")) {
        reply = FormatFixed(SecondsSince1998(), 3) + ";";
        return false;
    }
    if (BeginsWith(cmd, "$GETONE? 52")) {
        // This returns 10.5 or 11.5 with equal odds.
        reply = FormatGeneral(env_.random() < 0.5 ? 10.5 : 11.5);
        return false;
    }
    if (BeginsWith(cmd, "$LIMITS? TEMP 1")) {
        const TInstrumentLimits l = env_.limits();
        const auto oven = env_.ovenMaxTemp();
        // An oven's maximum replaces the highest temperature.
        reply = Join(
            {l.LowestTemperature, oven ? *oven : l.HighestTemperature, l.SmallestTemperatureStep});
        return false;
    }
    if (BeginsWith(cmd, "$LIMITS? TEMP 2")) {
        const TInstrumentLimits l = env_.limits();
        // With an oven the rate limits are fixed at 0.01 and 1000.
        reply = env_.ovenMaxTemp() ? Join({0.01, 1000})
                                   : Join({l.LowestTemperatureRate, l.HighestTemperatureRate});
        return false;
    }
    // A command that matches no prefix above fails with an empty reply.
    return true;
}

}  // namespace vsm
