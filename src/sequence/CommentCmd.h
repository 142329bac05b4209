#pragma once

#include <string>
#include <string_view>

#include "sequence/SequenceCmd.h"

namespace vsm {

// "VSMCM": write a comment into the data file.
class TCommentCmd : public TSequenceCmd {
  public:
    // Defaults (handle -5); then, when `source` is a TCommentCmd, its comment.
    explicit TCommentCmd(const SequenceDefaults& defaults, const TSequenceCmd* source = nullptr);

    SeqCmdKind Kind() const override { return SeqCmdKind::Comment; }
    std::string GetFileString() const override;
    std::string GetEditorString(const SequenceDefaults& context) const override;
    // A comment holding a double quote reads back only up to that quote.
    int ParseCommandString(std::string_view text) override;

    std::string Comment;
};

}  // namespace vsm
