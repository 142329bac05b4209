/*
 * Estimates how long a field (VSMMH) or temperature (VSMMT) sweep line runs, in seconds.
 * SweepSeconds parses the parameters into the matching command built with the platform's defaults,
 * derives the point count from its spacing, and passes both to FieldSeconds or TemperatureSeconds.
 * A parse error or a refused spacing gives nullopt rather than a guess.
 */
#include "host/sequence/SweepEstimate.h"

#include <algorithm>
#include <cmath>

#include "measure/SpacingFromCmd.h"
#include "sequence/HysteresisFieldCmd.h"
#include "sequence/HysteresisTemprCmd.h"
#include "sequence/SequenceCmd.h"

namespace vsm::host {
namespace {

constexpr int kPersistentAtEachField = 0;
constexpr int kSweep = 2;

template <class Cmd>
bool Parse(Cmd& cmd, const std::string& parameters) {
    try {
        cmd.ParseCommandString(parameters);
        return true;
    } catch (const SeqCmdError&) {
        return false;
    }
}

// Each leg takes |HMax-HMin|/|rate|, times half the quadrant count. HMax 10000, HMin -10000 and
// rate 100 give 200 s a leg, and HysStart 0 to HysEnd 4 gives 4 quadrants, so the sweep adds 400
// s. A zero rate adds no sweep time.
double FieldSeconds(THysteresisFieldCmd& cmd, double n, Platform platform) {
    const double sweep =
        cmd.SweepRate != 0 ? std::abs(cmd.HysHMax - cmd.HysHMin) / std::abs(cmd.SweepRate) : 0;
    const double quadrants = std::max(1.0, std::abs(cmd.HysEnd - cmd.HysStart));
    double total = sweep * quadrants / 2;
    const double overhead = platform == Platform::Benchex ? 4 : 35;
    total += cmd.StepMode == kPersistentAtEachField ? overhead * n : overhead;
    if (cmd.StepMode != kSweep) {
        total += (std::max(1.0, cmd.Repetitions) * std::max(0.1, cmd.Duration) + 1) * n;
        total += std::max(0.0, cmd.WaitTime) * n;
    }
    return total;
}

// A zero SweepRate falls back to 0.01 so the division stays finite. The rate is divided by 60, so
// 300 to 10 at 2 gives 290/(2/60) = 8700 s; settling then adds 240 s once when sweeping, or per
// point otherwise.
double TemperatureSeconds(const THysteresisTemprCmd& cmd, double n) {
    const double rate = cmd.SweepRate != 0 ? std::abs(cmd.SweepRate) : 0.01;
    double total = std::abs(cmd.EndTempr - cmd.StartTempr) / (rate / 60);
    const bool stabilize = cmd.StepMode != kSweep;
    total += stabilize ? 240 * n : 240;
    if (stabilize) {
        total += (std::max(1.0, cmd.Repetitions) * std::max(0.1, cmd.Duration) + 15) * n;
        total += std::max(0.0, cmd.WaitTime) * n;
    }
    return total;
}

}  // namespace

std::optional<double> SweepSeconds(const std::string& keyword, const std::string& parameters,
                                   Platform platform) {
    SequenceDefaults defaults;
    defaults.PlatformKind = platform;
    if (keyword == "VSMMH") {
        THysteresisFieldCmd cmd(defaults);
        FieldSpacing spacing;
        if (!Parse(cmd, parameters)) return std::nullopt;
        const SpacingCount count = DeriveSpacing(cmd, spacing);
        if (!count.Ok()) return std::nullopt;
        return FieldSeconds(cmd, count.Count, platform);
    }
    if (keyword == "VSMMT") {
        THysteresisTemprCmd cmd(defaults);
        TemperatureSpacing spacing;
        if (!Parse(cmd, parameters)) return std::nullopt;
        const SpacingCount count = DeriveSpacing(cmd, spacing);
        if (!count.Ok()) return std::nullopt;
        return TemperatureSeconds(cmd, count.Count);
    }
    return std::nullopt;
}

}  // namespace vsm::host
