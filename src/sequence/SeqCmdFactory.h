#pragma once

#include <memory>

#include "sequence/SequenceCmd.h"

namespace vsm {

// A new command of `kind` (1..7, the measurement kinds) with its class defaults from `defaults`;
// when `source` is given, the fields the class copies are taken from it, as far as `source` has
// them (a source of another class passes on only what the two classes share). The new command
// carries its class's dialog handle (-1, -3, -5 or -7); the command list gives the host's
// commands their own. nullptr for any other kind.
std::unique_ptr<TSequenceCmd> CreateSeqCmd(int kind, const SequenceDefaults& defaults,
                                           const TSequenceCmd* source = nullptr);
std::unique_ptr<TSequenceCmd> CreateSeqCmd(SeqCmdKind kind, const SequenceDefaults& defaults,
                                           const TSequenceCmd* source = nullptr);

}  // namespace vsm
