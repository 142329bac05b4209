/*
 * Maps a command kind to its class and constructs it from the option's defaults and an optional
 * source command. The integer overload first validates the number, then delegates to the enum
 * overload.
 */
#include "sequence/SeqCmdFactory.h"

#include "sequence/CommentCmd.h"
#include "sequence/DatafileCmd.h"
#include "sequence/ForcCmd.h"
#include "sequence/HysteresisFieldCmd.h"
#include "sequence/HysteresisTemprCmd.h"
#include "sequence/LocateCmd.h"
#include "sequence/MeasureCmd.h"

namespace vsm {

std::unique_ptr<TSequenceCmd> CreateSeqCmd(SeqCmdKind kind, const SequenceDefaults& defaults,
                                           const TSequenceCmd* source) {
    // Every SeqCmdKind enumerator has its own case, so the nullptr after the switch is reached
    // only for a value outside 1..7 cast into the enum.
    switch (kind) {
        case SeqCmdKind::Measure:
            return std::make_unique<TMeasureCmd>(defaults, source);
        case SeqCmdKind::Datafile:
            return std::make_unique<TDatafileCmd>(defaults, source);
        case SeqCmdKind::Comment:
            return std::make_unique<TCommentCmd>(defaults, source);
        case SeqCmdKind::Locate:
            return std::make_unique<TLocateCmd>(defaults, source);
        case SeqCmdKind::HysteresisField:
            return std::make_unique<THysteresisFieldCmd>(defaults, source);
        case SeqCmdKind::HysteresisTempr:
            return std::make_unique<THysteresisTemprCmd>(defaults, source);
        case SeqCmdKind::Forc:
            return std::make_unique<TForcCmd>(defaults, source);
    }
    return nullptr;
}

std::unique_ptr<TSequenceCmd> CreateSeqCmd(int kind, const SequenceDefaults& defaults,
                                           const TSequenceCmd* source) {
    // Numbers outside 1..7 give nullopt and so nullptr, without constructing anything.
    const auto k = SeqCmdKindFromInt(kind);
    return k ? CreateSeqCmd(*k, defaults, source) : nullptr;
}

}  // namespace vsm
