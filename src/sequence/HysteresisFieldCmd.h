#pragma once

#include <array>
#include <string>
#include <string_view>

#include "sequence/MeasureCmd.h"

namespace vsm {

// "VSMMH": moment versus field over quadrants of a hysteresis loop.
class THysteresisFieldCmd : public TMeasureCmd {
  public:
    explicit THysteresisFieldCmd(const SequenceDefaults& defaults,
                                 const TSequenceCmd* source = nullptr);

    SeqCmdKind Kind() const override { return SeqCmdKind::HysteresisField; }
    std::string GetFileString() const override;
    std::string GetEditorString(const SequenceDefaults& context) const override;
    int ParseCommandString(std::string_view text) override;
    void CopyCmd(const TMeasureCmd& source) override;

    double HysStart = 0;
    double HysEnd = 0;
    double HysHMin = 0;
    double HysHo = 0;
    double HysHMax = 0;
    std::int32_t HysQuadCount = 0;   // derived when run
    bool HysTimedContraint = false;  // derived when run
    double SweepRate = 0;
    double CountChecked = 0;
    double FieldCount = 0;
    double FieldIncrement = 0;
    double FieldApproach = 0;
    double StepMode = 0;
    double EndMode = 0;
    double WaitTime = 0;
    double Repetitions = 0;
    double KeepIndex = 0;
    double KeepRatio = 0;                  // derived when run
    std::int32_t HysEndFieldN = 0;         // derived when run: used entries of HysEndFields
    std::array<double, 8> HysEndFields{};  // boundary fields 1..8 at indices 0..7

    // Index of the middle field among the loop's fields, derived by the field spacing when the
    // command runs; neither written to a line nor copied.
    double HysHoIx() const { return fHysHoIx; }
    void SetHysHoIx(double value) { fHysHoIx = value; }

  private:
    double fHysHoIx = 0;

    void CopyFieldSweepFields(const THysteresisFieldCmd& source);
};

}  // namespace vsm
