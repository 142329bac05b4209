/*
 * Builds, writes and parses the VSMCM comment command, whose only field is the comment text.
 */
#include "sequence/CommentCmd.h"

#include "sequence/SeqTokens.h"

namespace vsm {

TCommentCmd::TCommentCmd(const SequenceDefaults& /*defaults*/, const TSequenceCmd* source) {
    // Every new comment command starts with the dialog handle; GetClassItem replaces it.
    tessalyHandle = kCommentDialogHandle;
    if (const auto* comment = dynamic_cast<const TCommentCmd*>(source)) Comment = comment->Comment;
}

std::string TCommentCmd::GetFileString() const {
    return "VSMCM " + Quoted(Comment);
}

int TCommentCmd::ParseCommandString(std::string_view text) {
    std::string_view rest = text;
    auto comment = ReadTextToken(rest);
    // A missing token answers 1 and leaves Comment unchanged.
    if (!comment) return 1;
    Comment = std::move(*comment);
    return 0;
}

std::string TCommentCmd::GetEditorString(const SequenceDefaults& /*context*/) const {
    return "VSM Comment: " + Comment;
}

}  // namespace vsm
