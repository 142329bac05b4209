/*
 * Implements the locate command. Its constructor layers locate defaults and copied fields over the
 * vibrating-command base. The file line it writes is read back field for field, in the same order,
 * by its parser, and the editor text is built from the same fields.
 */
#include "sequence/LocateCmd.h"

#include "platform/NumberFormat.h"
#include "sequence/SeqTokens.h"

namespace vsm {

TLocateCmd::TLocateCmd(const SequenceDefaults& defaults, const TSequenceCmd* source)
    : TVsmCmd(defaults, source) {
    tessalyHandle = kLocateDialogHandle;
    // The base constructor has already copied the shared vibration fields; this copies the
    // locate-only ones, and only when `source` is itself a locate command.
    if (const auto* locate = dynamic_cast<const TLocateCmd*>(source)) {
        Amplitude = locate->Amplitude;
        Frequency = locate->Frequency;
        Location = locate->Location;
        AutoCenter = locate->AutoCenter;
        DeltaTime = locate->DeltaTime;
        DeltaTemperature = locate->DeltaTemperature;
        DeltaField = locate->DeltaField;
    }
}

std::string TLocateCmd::GetFileString() const {
    std::string line(SeqCmdKeyword(SeqCmdKind::Locate));
    // MeasureType leads the line, and ParseCommandString reads these six values back in exactly
    // this order.
    for (double v : {MeasureType, Location, AutoCenter, DeltaTime, DeltaTemperature, DeltaField})
        line += " " + FormatGeneral(v);
    return line;
}

int TLocateCmd::ParseCommandString(std::string_view text) {
    std::string_view rest = text;
    // MeasureType is truncated toward zero, so a written 3 and a written 3.9 both read back as 3.
    const auto type = ReadIntegerToken(rest);
    if (!type) return 1;
    MeasureType = *type;
    for (double* field : {&Location, &AutoCenter, &DeltaTime, &DeltaTemperature, &DeltaField}) {
        const auto v = ReadNumberToken(rest);
        if (!v) return 1;
        *field = *v;
    }
    return 0;
}

std::string TLocateCmd::GetEditorString(const SequenceDefaults& context) const {
    std::string text;
    // A MeasureType outside 1..5 leaves the head empty, so the text is just the autocenter suffix,
    // or nothing at all.
    if (MeasureType == 1)
        text = "VSM Locate by Touchdown";
    else if (MeasureType == 2)
        text = "VSM Locate by Scan";
    else if (MeasureType == 3)
        text = "VSM Sample Center at " + FormatGeneral(Location) + " cm";
    else if (MeasureType == 4)
        text = "VSM Move Sample to " + FormatGeneral(Location) + " cm";
    else if (MeasureType == 5)
        text = "VSM Homing Motor";
    if (AutoCenter == 1)
        text += ", Autocenter On";
    else if (context.ShowLocateDialog)
        text += ", Autocenter Off";
    return text;
}

}  // namespace vsm
