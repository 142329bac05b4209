#pragma once

#include "measure/FieldSpacing.h"
#include "measure/TemperatureSpacing.h"
#include "sequence/HysteresisFieldCmd.h"
#include "sequence/HysteresisTemprCmd.h"

namespace vsm {

// The spacing record of a sweep command: its settings and its derived fields as they stand.
FieldSpacing FieldSpacingOf(const THysteresisFieldCmd& cmd);
TemperatureSpacing TemperatureSpacingOf(const THysteresisTemprCmd& cmd);

// Writes the derived fields of a spacing record back into its command.
void StoreDerived(const FieldSpacing& spacing, THysteresisFieldCmd& cmd);
void StoreDerived(const TemperatureSpacing& spacing, THysteresisTemprCmd& cmd);

// GetNumFields on a command: fills `spacing` from it and, when the settings give a run, stores
// the derived fields back; a refusal leaves the command as it was.
SpacingCount DeriveSpacing(THysteresisFieldCmd& cmd, FieldSpacing& spacing);
SpacingCount DeriveSpacing(THysteresisTemprCmd& cmd, TemperatureSpacing& spacing);

}  // namespace vsm
