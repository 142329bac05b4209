/*
 * Moves the settings of a field or temperature sweep command into its spacing record and back.
 * DeriveSpacing copies the command into the record and lets GetNumFields compute the count and the
 * derived fields. It writes those back only when the count is Ok, so a refused setup leaves the
 * command untouched while the record keeps what GetNumFields made of it.
 */
#include "measure/SpacingFromCmd.h"

namespace vsm {

FieldSpacing FieldSpacingOf(const THysteresisFieldCmd& cmd) {
    FieldSpacing s;
    s.HysStart = cmd.HysStart;
    s.HysEnd = cmd.HysEnd;
    s.HysHMin = cmd.HysHMin;
    s.HysHo = cmd.HysHo;
    s.HysHMax = cmd.HysHMax;
    s.MeasureType = cmd.MeasureType;
    s.SweepRate = cmd.SweepRate;
    s.Duration = cmd.Duration;
    s.CountChecked = cmd.CountChecked;
    s.FieldCount = cmd.FieldCount;
    s.FieldIncrement = cmd.FieldIncrement;
    s.StepMode = cmd.StepMode;
    s.KeepIndex = cmd.KeepIndex;
    s.HysEndFieldN = cmd.HysEndFieldN;
    s.HysEndFields = cmd.HysEndFields;
    s.KeepRatio = cmd.KeepRatio;
    s.HysQuadCount = cmd.HysQuadCount;
    s.HysTimedContraint = cmd.HysTimedContraint;
    // HysHoIx goes through accessor calls on the command, here and in StoreDerived.
    s.HysHoIx = cmd.HysHoIx();
    return s;
}

// The temperature record takes no field bounds, step mode, quad count or HysHoIx.
TemperatureSpacing TemperatureSpacingOf(const THysteresisTemprCmd& cmd) {
    TemperatureSpacing s;
    s.StartTempr = cmd.StartTempr;
    s.EndTempr = cmd.EndTempr;
    s.MeasureType = cmd.MeasureType;
    s.SweepRate = cmd.SweepRate;
    s.Duration = cmd.Duration;
    s.CountChecked = cmd.CountChecked;
    s.TemprCount = cmd.TemprCount;
    s.TemprIncrement = cmd.TemprIncrement;
    s.KeepIndex = cmd.KeepIndex;
    s.HysEndFieldN = cmd.HysEndFieldN;
    s.HysEndFields = cmd.HysEndFields;
    s.KeepRatio = cmd.KeepRatio;
    s.HysTimedContraint = cmd.HysTimedContraint;
    return s;
}

// Only the fields GetNumFields derives are written back; the user's settings in cmd are left as
// they stand.
void StoreDerived(const FieldSpacing& spacing, THysteresisFieldCmd& cmd) {
    cmd.HysEndFieldN = spacing.HysEndFieldN;
    cmd.HysEndFields = spacing.HysEndFields;
    cmd.KeepRatio = spacing.KeepRatio;
    cmd.HysQuadCount = spacing.HysQuadCount;
    cmd.HysTimedContraint = spacing.HysTimedContraint;
    cmd.SetHysHoIx(spacing.HysHoIx);
}

// Temperature commands store four derived fields and have no quad count or HysHoIx.
void StoreDerived(const TemperatureSpacing& spacing, THysteresisTemprCmd& cmd) {
    cmd.HysEndFieldN = spacing.HysEndFieldN;
    cmd.HysEndFields = spacing.HysEndFields;
    cmd.KeepRatio = spacing.KeepRatio;
    cmd.HysTimedContraint = spacing.HysTimedContraint;
}

SpacingCount DeriveSpacing(THysteresisFieldCmd& cmd, FieldSpacing& spacing) {
    spacing = FieldSpacingOf(cmd);
    SpacingCount count = GetNumFields(spacing);
    if (count.Ok()) StoreDerived(spacing, cmd);
    return count;
}

SpacingCount DeriveSpacing(THysteresisTemprCmd& cmd, TemperatureSpacing& spacing) {
    spacing = TemperatureSpacingOf(cmd);
    SpacingCount count = GetNumFields(spacing);
    if (count.Ok()) StoreDerived(spacing, cmd);
    return count;
}

}  // namespace vsm
