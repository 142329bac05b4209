#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "sequence/SequenceCmd.h"

namespace vsm {

// "VSMCO": a moment measurement, single or continuous. Base of the sweep and FORC commands,
// which share its leading items, automatic centering and data map.
class TMeasureCmd : public TVsmCmd {
  public:
    // Defaults (handle -1); then, when `source` is a TMeasureCmd, the fields it copies.
    explicit TMeasureCmd(const SequenceDefaults& defaults, const TSequenceCmd* source = nullptr);

    SeqCmdKind Kind() const override { return SeqCmdKind::Measure; }
    std::string GetFileString() const override;
    std::string GetEditorString(const SequenceDefaults& context) const override;
    int ParseCommandString(std::string_view text) override;

    // Copies what the copying constructor takes over into this command; the handle and
    // `Interactive` stay. A derived class copies its own fields too when `source` has them.
    virtual void CopyCmd(const TMeasureCmd& source);

    double StartStop = 0;
    double Duration = 0;
    double Interval = 0;
    double AutorangeMode = 0;
    double FixedGain = 0;
    std::string TestModeData;
    double AutoCenter = 0;
    double DeltaTime = 0;
    double DeltaTemperature = 0;
    double DeltaField = 0;

    // The last parse read the line up to its V/M item, the last one a run
    // needs (the test data after it is optional).
    bool ReadUpToMapItem() const { return readUpToMapItem_; }

  protected:
    void CopyMeasureFields(const TMeasureCmd& source);

    // A measurement line: the keyword, the 11 items up to `FixedGain`, the class's own Reals,
    // the A/C item, the V/M item and the test data (which leaves a trailing blank when empty).
    std::string MeasurementLine(std::string_view keyword, std::initializer_list<double> own) const;
    // Reads a measurement line into this command; `own` points at the class's own Reals.
    int ParseMeasurementLine(std::string_view text, std::initializer_list<double*> own);

    // Items of a line, with their quotes.
    std::string AutoCenterItem() const;
    std::string MapItem() const;
    // Reads a text token that starts with "A/C" or "V/M"; throws SeqCmdError when malformed.
    void ReadAutoCenterItem(const std::string& item);
    void ReadMapItem(const std::string& item);

    // Automatic centering counts as off when disabled or when no threshold is set.
    bool AutoCenterIsOff() const;
    // " Mapfile "name"" when a map is used, then " " + test data when there is any.
    std::string MapAndTestText() const;

  private:
    bool readUpToMapItem_ = false;
};

}  // namespace vsm
