#pragma once

#include <string>
#include <string_view>

#include "sequence/SequenceCmd.h"

namespace vsm {

// "VSMDF": open a new or existing measurement data file.
class TDatafileCmd : public TSequenceCmd {
  public:
    // Defaults (handle -3); then, when `source` is a TDatafileCmd, its four fields.
    explicit TDatafileCmd(const SequenceDefaults& defaults, const TSequenceCmd* source = nullptr);

    SeqCmdKind Kind() const override { return SeqCmdKind::Datafile; }
    std::string GetFileString() const override;
    std::string GetEditorString(const SequenceDefaults& context) const override;
    int ParseCommandString(std::string_view text) override;

    std::string Datafile;
    std::int32_t UseRawdata = 0;  // 1: also log raw data
    std::int32_t FileAction = 0;  // 0 new file, otherwise append
    std::string FileTitle;
};

}  // namespace vsm
