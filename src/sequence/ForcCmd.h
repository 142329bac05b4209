#pragma once

#include <string>
#include <string_view>

#include "sequence/MeasureCmd.h"

namespace vsm {

// "VSMFR": first-order reversal curves. `MeasureCount` is the number of curves.
class TForcCmd : public TMeasureCmd {
  public:
    explicit TForcCmd(const SequenceDefaults& defaults, const TSequenceCmd* source = nullptr);

    SeqCmdKind Kind() const override { return SeqCmdKind::Forc; }
    std::string GetFileString() const override;
    std::string GetEditorString(const SequenceDefaults& context) const override;
    // A malformed FRC item answers 1 (no error); a malformed V/M item throws SeqCmdError.
    int ParseCommandString(std::string_view text) override;
    void CopyCmd(const TMeasureCmd& source) override;

    double StepSize = 0;
    double Hsat = 0;
    double HcMax = 0;
    double HcMin = 0;
    double HbMax = 0;
    double HbMin = 0;
    double SweepRate = 0;
    std::int32_t LimitRangeMode = 0;
    std::int32_t SmoothingFactor = 0;
    std::string ForcFileName;  // never written to a line, never copied
    double Hcal = 0;
    std::int32_t HcalChecked = 0;
    double WaitTime = 0;

  private:
    void CopyForcFields(const TForcCmd& source);
    std::string ForcItem() const;
    int ParseForcLine(std::string_view text);
};

}  // namespace vsm
