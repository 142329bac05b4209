/*
 * Declares the moment-versus-temperature command. It is a TMeasureCmd that inherits the shared
 * measurement items, centering and data map, and adds the settings of a temperature sweep: end
 * points, rate, step scheme, waiting, repetitions, and a table of up to eight boundary
 * temperatures whose used length `HysEndFieldN` holds. Formatting, parsing and copying are
 * overridden so these extra settings travel with the shared ones.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "sequence/MeasureCmd.h"

namespace vsm {

// "VSMMT": moment versus temperature.
class THysteresisTemprCmd : public TMeasureCmd {
  public:
    explicit THysteresisTemprCmd(const SequenceDefaults& defaults,
                                 const TSequenceCmd* source = nullptr);

    SeqCmdKind Kind() const override { return SeqCmdKind::HysteresisTempr; }
    std::string GetFileString() const override;
    std::string GetEditorString(const SequenceDefaults& context) const override;
    int ParseCommandString(std::string_view text) override;
    void CopyCmd(const TMeasureCmd& source) override;

    double StartTempr = 0;
    double EndTempr = 0;
    bool HysTimedContraint = false;  // derived when run
    double SweepRate = 0;
    double CountChecked = 0;
    double TemprCount = 0;
    double TemprIncrement = 0;
    double TemprApproach = 0;
    double StepMode = 0;
    double WaitTime = 0;
    double Repetitions = 0;
    double KeepIndex = 0;
    double KeepRatio = 0;                  // derived when run
    std::int32_t HysEndFieldN = 0;         // used entries of HysEndFields
    std::array<double, 8> HysEndFields{};  // boundary temperatures 1..8 at indices 0..7

  private:
    void CopyTemprSweepFields(const THysteresisTemprCmd& source);
};

}  // namespace vsm
