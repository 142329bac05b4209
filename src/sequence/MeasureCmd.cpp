/*
 * Implements the measurement command that the sweep and FORC commands build on. Construction sets
 * class defaults and then copies from a compatible source. MeasurementLine writes a line that
 * ParseMeasurementLine reads back item by item, and each derived class passes its own Reals in the
 * same order to both. ParseCommandString runs the parse on a scratch copy, so a thrown SeqCmdError
 * leaves the command as it was, and the editor text is assembled from the same fields.
 */
#include "sequence/MeasureCmd.h"

#include <limits>

#include "platform/NumberFormat.h"
#include "sequence/SeqTokens.h"

namespace vsm {

TMeasureCmd::TMeasureCmd(const SequenceDefaults& defaults, const TSequenceCmd* source)
    : TVsmCmd(defaults, source) {
    // Defaults are set first and the copy is made last, so every field a TMeasureCmd source has
    // overrides the defaults; a source of another class leaves them in place.
    tessalyHandle = kMeasureDialogHandle;
    Duration = 1;
    Interval = 0;
    StartStop = 0;
    AutorangeMode = 2;
    FixedGain = 0;
    AutoCenter = 1;
    DeltaTime = defaults.DefaultDeltaTime;
    DeltaTemperature = defaults.DefaultDeltaTemperature;
    DeltaField = defaults.DefaultDeltaField;
    if (const auto* measure = dynamic_cast<const TMeasureCmd*>(source)) CopyMeasureFields(*measure);
}

void TMeasureCmd::CopyCmd(const TMeasureCmd& source) {
    // The vibrating-command fields are copied first, then the measurement ones; the handle and
    // `Interactive` are not touched.
    CopyVsmFields(source);
    CopyMeasureFields(source);
}

void TMeasureCmd::CopyMeasureFields(const TMeasureCmd& source) {
    StartStop = source.StartStop;
    Duration = source.Duration;
    Interval = source.Interval;
    AutorangeMode = source.AutorangeMode;
    FixedGain = source.FixedGain;
    AutoCenter = source.AutoCenter;
    DeltaTime = source.DeltaTime;
    DeltaTemperature = source.DeltaTemperature;
    DeltaField = source.DeltaField;
    TestModeData = source.TestModeData;
}

std::string TMeasureCmd::AutoCenterItem() const {
    // The four values follow the tag in the same order in which ReadAutoCenterItem assigns them
    // back.
    return Quoted("A/C," + FormatGeneral(AutoCenter) + "," + FormatGeneral(DeltaTime) + "," +
                  FormatGeneral(DeltaTemperature) + "," + FormatGeneral(DeltaField));
}

std::string TMeasureCmd::MapItem() const {
    // The file name goes in after the first comma, and ReadMapItem takes everything after that
    // comma as the name, so a name holding commas reads back whole.
    return Quoted("V/M," + std::to_string(VmapFlags) + "," + VmapFile);
}

std::string TMeasureCmd::MeasurementLine(std::string_view keyword,
                                         std::initializer_list<double> own) const {
    std::string line(keyword);
    // The three Integer items come first, then the eight shared Reals; ParseMeasurementLine reads
    // them in this same order.
    for (std::int32_t v : {MeasureCount, DataFlags, FilterCode}) line += " " + std::to_string(v);
    for (double v : {MeasureType, StartStop, Amplitude, Frequency, Duration, Interval,
                     AutorangeMode, FixedGain})
        line += " " + FormatGeneral(v);
    for (double v : own) line += " " + FormatGeneral(v);
    line += " " + AutoCenterItem() + " " + MapItem() + " " + TestModeData;
    return line;
}

void TMeasureCmd::ReadAutoCenterItem(const std::string& item) {
    const auto items = SplitItems(item);
    // items[0] is the tag itself, so four values need five items; any items past the fifth are
    // ignored.
    if (items.size() < 5) throw SeqCmdError("A/C item \"" + item + "\": four values expected");
    double* const fields[] = {&AutoCenter, &DeltaTime, &DeltaTemperature, &DeltaField};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto v = ParseDouble(items[i + 1]);
        if (!v) throw SeqCmdError("A/C item: '" + items[i + 1] + "' is not a valid number");
        *fields[i] = *v;
    }
}

void TMeasureCmd::ReadMapItem(const std::string& item) {
    // Skips the four characters "V/M,"; the caller only passes tokens that start with "V/M" and
    // are longer than three characters.
    const std::string_view body = std::string_view(item).substr(4);
    const auto comma = body.find(',');
    if (comma == std::string_view::npos)
        throw SeqCmdError("V/M item \"" + item + "\": no comma after the map flags");
    const auto flags = ParseInt(body.substr(0, comma));
    // The parsed value is range-checked before the narrowing cast to the 32-bit field.
    if (!flags || *flags < std::numeric_limits<std::int32_t>::min() ||
        *flags > std::numeric_limits<std::int32_t>::max())
        throw SeqCmdError("V/M item: '" + std::string(body.substr(0, comma)) +
                          "' is not a valid integer");
    VmapFlags = static_cast<std::int32_t>(*flags);
    VmapFile = std::string(body.substr(comma + 1));
}

int TMeasureCmd::ParseMeasurementLine(std::string_view text, std::initializer_list<double*> own) {
    std::string_view rest = text;
    // Cleared first so that a parse which stops early reports the map item as not read.
    readUpToMapItem_ = false;
    for (std::int32_t* field : {&MeasureCount, &DataFlags, &FilterCode}) {
        const auto v = ReadIntegerToken(rest);
        if (!v) return 1;
        *field = *v;
    }
    // MeasureType is read as an Integer, truncated toward zero, although it is stored as a Real.
    const auto type = ReadIntegerToken(rest);
    if (!type) return 1;
    MeasureType = *type;
    for (double* field :
         {&StartStop, &Amplitude, &Frequency, &Duration, &Interval, &AutorangeMode, &FixedGain}) {
        const auto v = ReadNumberToken(rest);
        if (!v) return 1;
        *field = *v;
    }
    for (double* field : own) {
        const auto v = ReadNumberToken(rest);
        if (!v) return 1;
        *field = *v;
    }

    // The trailing items are optional, so their fields are reset before reading; an item absent
    // from the line leaves its fields zero or empty instead of keeping old values.
    AutoCenter = DeltaTime = DeltaTemperature = DeltaField = 0;
    VmapFlags = 0;
    VmapFile.clear();
    TestModeData.clear();

    auto token = ReadTextToken(rest);
    if (!token) return 1;
    // The A/C tag matches in any case, but the V/M tag below matches only in upper case; a token
    // that matches neither becomes the test data.
    if (token->size() > 3 && StartsWithNoCase(*token, "A/C")) {
        ReadAutoCenterItem(*token);
        token = ReadTextToken(rest);
        if (!token) return 1;
    }
    // When there was no A/C item, this check sees the first text token, so a line may carry a map
    // item without centering values.
    if (token->size() > 3 && token->starts_with("V/M")) {
        ReadMapItem(*token);
        readUpToMapItem_ = true;
        token = ReadTextToken(rest);
        // Written lines with no test data end here, after every field was read.
        if (!token) return 1;
    }
    TestModeData = *token;
    return 0;
}

bool TMeasureCmd::AutoCenterIsOff() const {
    return AutoCenter <= 0 || (DeltaTime == 0 && DeltaTemperature == 0 && DeltaField == 0);
}

std::string TMeasureCmd::MapAndTestText() const {
    std::string text;
    if (VmapFlags > 0 || !VmapFile.empty()) text += " Mapfile " + Quoted(VmapFile);
    if (!TestModeData.empty()) text += " " + TestModeData;
    return text;
}

std::string TMeasureCmd::GetFileString() const {
    return MeasurementLine(SeqCmdKeyword(SeqCmdKind::Measure), {});
}

int TMeasureCmd::ParseCommandString(std::string_view text) {
    // Because the parse works on a copy, a SeqCmdError from the A/C or V/M reader leaves *this
    // untouched, while a return of 1 still keeps the fields read before the missing token.
    return ParseIntoCopy(*this,
                         [&](TMeasureCmd& cmd) { return cmd.ParseMeasurementLine(text, {}); });
}

std::string TMeasureCmd::GetEditorString(const SequenceDefaults& /*context*/) const {
    std::string text = "VSM Measure";
    // A stop command shows only "VSM Measure Stop"; none of the other settings appear.
    if (StartStop != 0) return text + " Stop";
    text += " for " + FormatGeneral(Duration) + " sec at " + FormatGeneral(Amplitude) + " mm " +
            FormatGeneral(Frequency) + " Hz ";
    // MeasureType 0 is the only kind whose interval is shown.
    if (MeasureType == 0) text += " every " + FormatGeneral(Interval) + " sec";
    if (AutorangeMode == 0) {
        // Adding 0.05 before truncating lets a stored gain slightly below a whole number still
        // select that range: 1.96 becomes 2.01, which truncates to 2. An index outside 0..3 gives
        // an empty name.
        const auto index = TruncToInteger(FixedGain + 0.05);
        text += " " + std::string(GainRangeName(index.value_or(-1))) + " Range";
    } else if (AutorangeMode == 1) {
        text += " FullRange";
    }
    // When centering is on, all three thresholds are listed, zero ones included.
    if (AutoCenterIsOff())
        text += " AutoCenter OFF";
    else
        text += " AutoCenter " + FormatGeneral(DeltaTime) + " " + FormatGeneral(DeltaTemperature) +
                " " + FormatGeneral(DeltaField);
    return text + MapAndTestText();
}

}  // namespace vsm
