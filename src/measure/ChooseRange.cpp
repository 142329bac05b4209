/*
 * Autoranging for the detection module. ChooseRange turns one window's largest voltage and ADC
 * count into a signal class and a proposed range: down on railing, up when the signal is small or
 * leaves whole decades of headroom. DecideRange then applies that proposal against the current
 * range, the cycle's flags and the re-range timeout. Range 0 is least sensitive, and ChooseRange's
 * changes stay within 0..maxGain and never happen in fixed mode. Each step can be reported through
 * an optional debug callback.
 */
#include "measure/ChooseRange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vsm {

namespace {

// Both values always go to snprintf; a format with one conversion ignores the second.
std::string Format(const char* format, double a, double b = 0) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The whole decades by which a signal may grow and stay below 90 % of full
// scale, at most maxGain; 0 without a signal.
double Headroom(double fullScale, double value, int maxGain) {
    if (value <= 0) return 0;
    // Full scale 10 V and a signal of 0.05 V give log10(9 / 0.05) ≈ 2.26, truncated to 2 decades.
    return std::trunc(std::min(std::log10(0.9 * fullScale / value), double(maxGain)));
}

}  // namespace

AutorangeMode AutorangeModeOf(double value) {
    if (value == 0) return AutorangeMode::Fixed;
    if (value == 1) return AutorangeMode::Always;
    return AutorangeMode::Sticky;
}

int RangeIndex(double gain, int maxGain) {
    // The + 0.1 absorbs values just below a whole number, so 2.95 becomes 3. Negative gains and
    // NaN give 0, and a negative maxGain counts as 0.
    const double index = std::trunc(gain + 0.1);
    if (!(index > 0)) return 0;
    return static_cast<int>(std::min(index, double(std::max(maxGain, 0))));
}

RangeProposal ChooseRange(const RangeInputs& in, double volts, double counts,
                          const std::function<void(const std::string&)>& debugLine) {
    const auto debug = [&](const std::string& line) {
        if (debugLine) debugLine(line);
    };
    const bool fixed = in.mode == AutorangeMode::Fixed;
    RangeProposal out{RangeSignal::Normal, in.gain};
    debug(Format("Range V=%g ADC=%g", volts, counts));
    const auto exit = [&] {
        debug("Range Exit nG=" + Format("%g", out.gain) + " Result=" + std::to_string(out.result));
        return out;
    };

    // Rail bit 2 counts only when no more than half the requested cycles were averaged: count 10
    // with 5 cycles is railed, with 6 it is not. Status bit 0 always counts as railed.
    const bool railedRail = (in.railStatus & 4) != 0 && !(in.cycles > in.count / 2.0);
    if (railedRail || (in.vsmStatus & 1) != 0) {
        if (!fixed) out.gain = std::max(in.gain - 1, 0.0);
        out.result = RangeSignal::Railed;
        debug(Format("Range railed nG=%g", out.gain));
        return exit();
    }

    const double vRatio = volts / in.maxAdcVoltage;
    const double cRatio = counts / in.midAdcCounts;
    // Both ratios must be small. Below 0.002 the step becomes 2, but Always mode climbs at most
    // one range per window.
    if (vRatio < 0.01 && cRatio < 0.01) {
        double step = 1;
        out.result = RangeSignal::Small;
        debug("Range V/V<0.01 & C/C<0.01");
        if (vRatio < 0.002 && cRatio < 0.002) {
            step = 2;
            out.result = RangeSignal::VerySmall;
            debug("Range V/V<0.002 & C/C<0.002");
        }
        if (in.mode == AutorangeMode::Always) step = 1;
        if (!fixed) out.gain = std::min(in.gain + step, double(in.maxGain));
        debug(Format("Range ...nG=%g", out.gain));
        return exit();
    }

    const double xV = Headroom(in.maxAdcVoltage, volts, in.maxGain);
    const double xC = Headroom(in.midAdcCounts, counts, in.maxGain);
    if (volts > 0)
        debug(Format("Range (log0.9V/V)=%g", std::log10(0.9 * in.maxAdcVoltage / volts)));
    if (counts > 0)
        debug(Format("Range (log0.9C/C)=%g", std::log10(0.9 * in.midAdcCounts / counts)));
    debug(Format("Range xV=%g xC=%g", xV, xC));
    const double x = std::min(xV, xC);
    // With no whole decade of headroom the range stays. The exception is Sticky mode, which drops
    // one range once both inputs exceed 45 % of their full scale.
    if (x <= 0) {
        if (in.mode == AutorangeMode::Sticky && volts > 0.9 * in.maxAdcVoltage / 2 &&
            counts > 0.9 * in.midAdcCounts / 2) {
            out.gain = std::max(in.gain - 1, 0.0);
            debug(Format("Range Sticky nG=%g", out.gain));
        }
        return exit();
    }
    double step = x;
    if (in.mode == AutorangeMode::Always) step = 1;
    // Sticky climbs only while both inputs are below 1.8 % of full scale (0.9 / 50). Between that
    // and the 45 % limit the range is kept.
    if (in.mode == AutorangeMode::Sticky &&
        (volts > 0.9 * in.maxAdcVoltage / 50 || counts > 0.9 * in.midAdcCounts / 50))
        step = 0;
    debug(Format("Range dG=%g", step));
    if (!fixed) out.gain = std::min(in.gain + step, double(in.maxGain));
    debug(Format("Range nG=%g", out.gain));
    return exit();
}

RangeDecision DecideRange(double proposed, double current, int flags, double nowMs,
                          double lastIncreaseMs, double rerangeTimeoutMs) {
    RangeDecision d{flags, current, lastIncreaseMs};
    // An unchanged proposal clears any flags the cycle carried in.
    if (proposed == current) {
        d.flags = 0;
    } else if (proposed < current) {
        // A decrease is always taken and keeps any earlier Increase bit, so flags may become 3.
        d.flags |= RangeFlag::DecreaseOrBlocked;
    } else {
        if (nowMs - lastIncreaseMs >= rerangeTimeoutMs)
            d.lastIncreaseMs = nowMs;
        else
            d.flags |= RangeFlag::DecreaseOrBlocked;
        // A blocked increase, or one within a cycle that already went down,
        // changes nothing.
        if (d.flags < 2)
            d.flags |= RangeFlag::Increase;
        else
            d.flags = 0;
    }
    // Only nonzero flags adopt the proposal, so cleared flags leave the current range in place.
    if (d.flags != 0) d.gain = proposed;
    return d;
}

}  // namespace vsm
