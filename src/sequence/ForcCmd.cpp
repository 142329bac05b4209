/*
 * Builds, writes and parses the FORC command on top of TMeasureCmd. The constructor lets the base
 * set up from defaults and source, replaces the FORC-relevant values with FORC defaults, then
 * copies them back from a FORC source. A line is the keyword, six measurement numbers, a quoted
 * FRC item and the map item. Parsing runs ParseForcLine on the copy ParseIntoCopy hands it.
 */
#include "sequence/ForcCmd.h"

#include <variant>

#include "platform/NumberFormat.h"
#include "sequence/SeqTokens.h"

namespace vsm {

TForcCmd::TForcCmd(const SequenceDefaults& defaults, const TSequenceCmd* source)
    : TMeasureCmd(defaults, source) {
    // These overwrite what the base constructor set, so a plain measure source passes on none of
    // them, count and averaging time included.
    MeasureCount = 69;
    Duration = 0.2;
    StepSize = 50;
    SweepRate = 20;
    WaitTime = 0;
    Hsat = 15000;
    HcMax = 1000;
    HcMin = 0;
    HbMax = 1000;
    HbMin = -1000;
    LimitRangeMode = 1;
    SmoothingFactor = 3;
    Hcal = 2200;
    HcalChecked = 0;
    if (const auto* forc = dynamic_cast<const TForcCmd*>(source)) {
        // The count and averaging time were set back to the FORC defaults above.
        MeasureCount = forc->MeasureCount;
        Duration = forc->Duration;
        CopyForcFields(*forc);
    }
}

// The base copy runs first; FORC fields follow only when the source is itself a FORC command.
void TForcCmd::CopyCmd(const TMeasureCmd& source) {
    TMeasureCmd::CopyCmd(source);
    if (const auto* forc = dynamic_cast<const TForcCmd*>(&source)) CopyForcFields(*forc);
}

void TForcCmd::CopyForcFields(const TForcCmd& source) {
    StepSize = source.StepSize;
    Hsat = source.Hsat;
    HcMax = source.HcMax;
    HcMin = source.HcMin;
    HbMax = source.HbMax;
    HbMin = source.HbMin;
    SweepRate = source.SweepRate;
    WaitTime = source.WaitTime;
    LimitRangeMode = source.LimitRangeMode;
    SmoothingFactor = source.SmoothingFactor;
    Hcal = source.Hcal;
    HcalChecked = source.HcalChecked;
}

// Item order is count, step, Hsat, rate, HcMax, HcMin, HbMax, HbMin, mode, smoothing, wait, Hcal,
// checked; the parse table uses the same order.
std::string TForcCmd::ForcItem() const {
    const auto i = [](std::int32_t v) { return std::to_string(v); };
    const auto g = [](double v) { return FormatGeneral(v); };
    return Quoted("FRC," + i(MeasureCount) + "," + g(StepSize) + "," + g(Hsat) + "," +
                  g(SweepRate) + "," + g(HcMax) + "," + g(HcMin) + "," + g(HbMax) + "," + g(HbMin) +
                  "," + i(LimitRangeMode) + "," + i(SmoothingFactor) + "," + g(WaitTime) + "," +
                  g(Hcal) + "," + i(HcalChecked));
}

std::string TForcCmd::GetFileString() const {
    std::string line(SeqCmdKeyword(SeqCmdKind::Forc));
    for (double v : {MeasureType, Amplitude, Frequency, Duration, AutorangeMode, FixedGain})
        line += " " + FormatGeneral(v);
    return line + " " + ForcItem() + " " + MapItem();
}

int TForcCmd::ParseCommandString(std::string_view text) {
    return ParseIntoCopy(*this, [&](TForcCmd& cmd) { return cmd.ParseForcLine(text); });
}

int TForcCmd::ParseForcLine(std::string_view text) {
    std::string_view rest = text;
    const auto type = ReadIntegerToken(rest);
    if (!type) return 1;
    MeasureType = *type;
    for (double* field : {&Amplitude, &Frequency, &Duration, &AutorangeMode, &FixedGain}) {
        const auto v = ReadNumberToken(rest);
        if (!v) return 1;
        *field = *v;
    }

    // Settings a FORC line doesn't carry are zeroed, so a parse never keeps earlier autocenter,
    // delta or map values.
    AutoCenter = DeltaTime = DeltaTemperature = DeltaField = 0;
    VmapFlags = 0;
    VmapFile.clear();

    auto token = ReadTextToken(rest);
    if (!token) return 1;
    // The FRC item is optional; a token without the tag is checked as the map item instead, and a
    // bare "FRC" is not taken as the item.
    if (token->size() >= 4 && token->starts_with("FRC")) {
        const auto items = SplitItems(*token);
        // Fourteen items are the tag plus the thirteen values, which is why values are read from
        // index i + 1.
        if (items.size() != 14) return 1;
        using Field = std::variant<std::int32_t*, double*>;
        const Field fields[] = {&MeasureCount,   &StepSize,        &Hsat,     &SweepRate,
                                &HcMax,          &HcMin,           &HbMax,    &HbMin,
                                &LimitRangeMode, &SmoothingFactor, &WaitTime, &Hcal,
                                &HcalChecked};
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            const auto v = ParseDouble(items[i + 1]);
            if (!v) return 1;
            if (auto* integer = std::get_if<std::int32_t*>(&fields[i])) {
                // Integer fields take the truncated value and fail with 1 when TruncToInteger
                // gives none.
                const auto truncated = TruncToInteger(*v);
                if (!truncated) return 1;
                **integer = *truncated;
            } else {
                *std::get<double*>(fields[i]) = *v;
            }
        }
        token = ReadTextToken(rest);
        if (!token) return 1;
    }
    // A token that is not a V/M item is ignored and the parse still answers 0.
    if (token->size() > 3 && token->starts_with("V/M")) ReadMapItem(*token);
    return 0;
}

std::string TForcCmd::GetEditorString(const SequenceDefaults& /*context*/) const {
    std::string text = "FORC Acquisition count " + std::to_string(MeasureCount) + ", " +
                       FormatGeneral(Duration, 3) + " sec averaging, " +
                       FormatGeneral(StepSize, 5) + " Oe spacing";
    // The sweep rate is shown only for measure type 0.
    if (MeasureType == 0) text += " at " + FormatGeneral(SweepRate, 5) + " Oe/s";
    if (AutorangeMode == 0)
        text +=
            ", " + std::string(GainRangeName(TruncToInteger(FixedGain).value_or(-1))) + " range";
    if (VmapFlags > 0 || !VmapFile.empty()) text += " Mapfile " + Quoted(VmapFile);
    return text;
}

}  // namespace vsm
