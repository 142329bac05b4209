/*
 * Builds, writes and parses the moment-versus-field command. The constructor sets field-sweep
 * defaults over the base's and copies them from a source of the same class, and CopyCmd does the
 * same after the base copy. Fifteen values are written through MeasurementLine and read back
 * through ParseMeasurementLine in the same order. The editor string describes the quadrants
 * between HysStart and HysEnd.
 */
#include "sequence/HysteresisFieldCmd.h"

#include <utility>

#include "platform/NumberFormat.h"
#include "sequence/SeqTokens.h"

namespace vsm {
namespace {

// Indexed by MeasureType 0..5.
constexpr std::string_view kFieldSpacingNames[] = {"Continuous", "Linear", "H^2",
                                                   "H^1/2",      "1/H",    "log(H)"};

}  // namespace

THysteresisFieldCmd::THysteresisFieldCmd(const SequenceDefaults& defaults,
                                         const TSequenceCmd* source)
    : TMeasureCmd(defaults, source) {
    // The values derived at run time start at 0 here.
    HysStart = 1;
    HysEnd = 6;
    HysQuadCount = 0;
    HysHMin = -5000;
    HysHo = 0;
    HysHMax = 5000;
    HysTimedContraint = false;
    SweepRate = 10;
    CountChecked = 1;
    FieldCount = 25;
    FieldIncrement = 50;
    FieldApproach = 0;
    StepMode = 2;
    EndMode = 0;
    WaitTime = 0;
    Repetitions = 1;
    KeepIndex = 0;
    HysEndFieldN = 0;
    HysEndFields.fill(0);
    if (const auto* field = dynamic_cast<const THysteresisFieldCmd*>(source))
        CopyFieldSweepFields(*field);
}

void THysteresisFieldCmd::CopyCmd(const TMeasureCmd& source) {
    TMeasureCmd::CopyCmd(source);
    if (const auto* field = dynamic_cast<const THysteresisFieldCmd*>(&source))
        CopyFieldSweepFields(*field);
}

// Run-time fields HysQuadCount, HysEndFieldN and HysEndFields are copied too; KeepRatio and the
// middle-field index are not.
void THysteresisFieldCmd::CopyFieldSweepFields(const THysteresisFieldCmd& source) {
    HysStart = source.HysStart;
    HysEnd = source.HysEnd;
    HysHMin = source.HysHMin;
    HysHo = source.HysHo;
    HysHMax = source.HysHMax;
    HysQuadCount = source.HysQuadCount;
    HysTimedContraint = source.HysTimedContraint;
    SweepRate = source.SweepRate;
    CountChecked = source.CountChecked;
    FieldCount = source.FieldCount;
    FieldIncrement = source.FieldIncrement;
    FieldApproach = source.FieldApproach;
    StepMode = source.StepMode;
    EndMode = source.EndMode;
    WaitTime = source.WaitTime;
    Repetitions = source.Repetitions;
    KeepIndex = source.KeepIndex;
    HysEndFieldN = source.HysEndFieldN;
    HysEndFields = source.HysEndFields;
}

std::string THysteresisFieldCmd::GetFileString() const {
    // The order must match the pointer list in ParseCommandString; the run-time fields are not
    // written.
    return MeasurementLine(
        SeqCmdKeyword(SeqCmdKind::HysteresisField),
        {HysStart, HysEnd, HysHMin, HysHo, HysHMax, SweepRate, CountChecked, FieldCount,
         FieldIncrement, FieldApproach, StepMode, EndMode, WaitTime, Repetitions, KeepIndex});
}

int THysteresisFieldCmd::ParseCommandString(std::string_view text) {
    return ParseIntoCopy(*this, [&](THysteresisFieldCmd& c) {
        return c.ParseMeasurementLine(
            text, {&c.HysStart, &c.HysEnd, &c.HysHMin, &c.HysHo, &c.HysHMax, &c.SweepRate,
                   &c.CountChecked, &c.FieldCount, &c.FieldIncrement, &c.FieldApproach, &c.StepMode,
                   &c.EndMode, &c.WaitTime, &c.Repetitions, &c.KeepIndex});
    });
}

std::string THysteresisFieldCmd::GetEditorString(const SequenceDefaults& /*context*/) const {
    // Values that do not truncate count as 0; the swap keeps n non-negative, e.g. start 6 and end
    // 1 give a 1, b 6 and n 5.
    int a = TruncToInteger(HysStart).value_or(0);
    int b = TruncToInteger(HysEnd).value_or(0);
    if (a > b) std::swap(a, b);
    const long long n = static_cast<long long>(b) - a;

    // Boundaries repeat every four quadrants: middle, highest, middle, lowest field.
    const auto boundary = [this](long long k) {
        // The double modulo keeps the phase in 0..3 for negative k: k = -1 gives 3, the middle
        // field.
        switch (((k % 4) + 4) % 4) {
            case 1:
            case 3:
                return HysHo;
            case 2:
                return HysHMax;
            default:
                return HysHMin;
        }
    };
    const auto range = [](double from, double to) {
        return FormatGeneral(from) + " Oe to " + FormatGeneral(to) + " Oe";
    };

    std::string text = "VSM Moment vs Field " + std::to_string(n) + " Quadrant";
    if (n != 1) text += "s";
    text += " ";
    if (n == 0) {
        text += FormatGeneral(boundary(a)) + " Oe";
    } else if (n == 1) {
        text += range(boundary(a), boundary(b));
    } else if (n == 2) {
        // Two quadrants pass a middle field, so the text spans the start and the far extreme: a
        // start of 2 goes HysHMax, HysHo, HysHMin and shows HysHMax to HysHMin.
        switch (((a % 4) + 4) % 4) {
            case 1:
                text += range(HysHo, HysHMax);
                break;
            case 2:
                text += range(HysHMax, HysHMin);
                break;
            case 3:
                text += range(HysHo, HysHMin);
                break;
            default:
                text += range(HysHMin, HysHMax);
                break;
        }
    } else {
        // Three or more quadrants pass both extremes, so the full HysHMin to HysHMax range is
        // shown.
        text += range(HysHMin, HysHMax);
    }
    // StepMode 2 shows Sweep; any other value shows Step.
    text += StepMode == 2 ? " Sweep" : " Step";
    text += " ";
    // A MeasureType outside 0..5 adds no spacing name.
    for (int i = 0; i < 6; ++i)
        if (MeasureType == i) text += kFieldSpacingNames[i];
    text += " ";
    text += AutoCenterIsOff() ? " AutoCenter OFF" : " AutoCenter ON";
    return text + MapAndTestText();
}

}  // namespace vsm
