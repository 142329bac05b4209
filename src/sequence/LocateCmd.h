#pragma once

#include <string>
#include <string_view>

#include "sequence/SequenceCmd.h"

namespace vsm {

// "VSMLS": locate, center, move or home the sample. `MeasureType` 1 touchdown, 2 scan, 3 center
// at `Location`, 4 move to `Location`, 5 home the motor.
class TLocateCmd : public TVsmCmd {
  public:
    // Defaults (handle -7); then, when `source` is a TLocateCmd, the fields it copies.
    explicit TLocateCmd(const SequenceDefaults& defaults, const TSequenceCmd* source = nullptr);

    SeqCmdKind Kind() const override { return SeqCmdKind::Locate; }
    std::string GetFileString() const override;
    // Says "Autocenter Off" only when `context.ShowLocateDialog`.
    std::string GetEditorString(const SequenceDefaults& context) const override;
    int ParseCommandString(std::string_view text) override;

    double Location = 0;  // mm
    double AutoCenter = 0;
    double DeltaTime = 0;
    double DeltaTemperature = 0;
    double DeltaField = 0;
};

}  // namespace vsm
