/*
 * Builds, writes and parses the moment-versus-temperature command. The constructor sets
 * temperature-sweep defaults, choosing the end temperature by platform, and copies them from a
 * source of the same class; CopyCmd does the same after the base copy. Eleven values are written
 * through MeasurementLine and read back through ParseMeasurementLine in the same order. The editor
 * string gives the temperature range, step mode and spacing.
 */
#include "sequence/HysteresisTemprCmd.h"

#include "platform/NumberFormat.h"

namespace vsm {
namespace {

constexpr std::string_view kTemprSpacingNames[] = {"Continuous", "Linear", "T^2",
                                                   "T^1/2",      "1/T",    "log(T)"};

}  // namespace

THysteresisTemprCmd::THysteresisTemprCmd(const SequenceDefaults& defaults,
                                         const TSequenceCmd* source)
    : TMeasureCmd(defaults, source) {
    StartTempr = 300;
    // Benchex platforms end at 50 K, all others at 1.9 K.
    EndTempr = defaults.PlatformKind == Platform::Benchex ? 50 : 1.9;
    HysTimedContraint = false;
    SweepRate = 1;
    CountChecked = 1;
    TemprCount = 25;
    TemprIncrement = 50;
    TemprApproach = 0;
    StepMode = 2;
    WaitTime = 0;
    Repetitions = 1;
    KeepIndex = 0;
    // The two boundary entries are seeded from the start and end temperatures; parsing changes
    // StartTempr and EndTempr but not these entries.
    HysEndFieldN = 2;
    HysEndFields.fill(0);
    HysEndFields[0] = StartTempr;
    HysEndFields[1] = EndTempr;
    if (const auto* tempr = dynamic_cast<const THysteresisTemprCmd*>(source))
        CopyTemprSweepFields(*tempr);
}

void THysteresisTemprCmd::CopyCmd(const TMeasureCmd& source) {
    TMeasureCmd::CopyCmd(source);
    if (const auto* tempr = dynamic_cast<const THysteresisTemprCmd*>(&source))
        CopyTemprSweepFields(*tempr);
}

// HysEndFieldN and HysEndFields are copied along with the written fields.
void THysteresisTemprCmd::CopyTemprSweepFields(const THysteresisTemprCmd& source) {
    StartTempr = source.StartTempr;
    EndTempr = source.EndTempr;
    HysTimedContraint = source.HysTimedContraint;
    SweepRate = source.SweepRate;
    CountChecked = source.CountChecked;
    TemprCount = source.TemprCount;
    TemprIncrement = source.TemprIncrement;
    TemprApproach = source.TemprApproach;
    StepMode = source.StepMode;
    WaitTime = source.WaitTime;
    Repetitions = source.Repetitions;
    KeepIndex = source.KeepIndex;
    HysEndFieldN = source.HysEndFieldN;
    HysEndFields = source.HysEndFields;
}

std::string THysteresisTemprCmd::GetFileString() const {
    // The order must match the pointer list in ParseCommandString.
    return MeasurementLine(
        SeqCmdKeyword(SeqCmdKind::HysteresisTempr),
        {StartTempr, EndTempr, SweepRate, CountChecked, TemprCount, TemprIncrement, TemprApproach,
         StepMode, WaitTime, Repetitions, KeepIndex});
}

int THysteresisTemprCmd::ParseCommandString(std::string_view text) {
    return ParseIntoCopy(*this, [&](THysteresisTemprCmd& c) {
        return c.ParseMeasurementLine(
            text, {&c.StartTempr, &c.EndTempr, &c.SweepRate, &c.CountChecked, &c.TemprCount,
                   &c.TemprIncrement, &c.TemprApproach, &c.StepMode, &c.WaitTime, &c.Repetitions,
                   &c.KeepIndex});
    });
}

std::string THysteresisTemprCmd::GetEditorString(const SequenceDefaults& /*context*/) const {
    std::string text = "VSM Moment vs Temperature  " + FormatGeneral(StartTempr) + "K to " +
                       FormatGeneral(EndTempr) + "K";
    text += StepMode == 2 ? " Sweep" : " Step";
    text += " ";
    // A MeasureType outside 0..5 adds no spacing name.
    for (int i = 0; i < 6; ++i)
        if (MeasureType == i) text += kTemprSpacingNames[i];
    text += " ";
    text += AutoCenterIsOff() ? " AutoCenter OFF" : " AutoCenter ON";
    return text + MapAndTestText();
}

}  // namespace vsm
