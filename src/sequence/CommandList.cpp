/*
 * Owns the sequence commands in insertion order and gives out the handles the host uses to name
 * them. Dialog commands are appended with the fixed handles their constructors set. GetClassItem
 * builds commands through the factory, copying a live source when one is named, and gives each a
 * fresh positive handle from a wrapping counter that skips handles still in use. Lookup and
 * deletion scan linearly for the first matching handle.
 */
#include "sequence/CommandList.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "sequence/CommentCmd.h"
#include "sequence/DatafileCmd.h"
#include "sequence/ForcCmd.h"
#include "sequence/HysteresisFieldCmd.h"
#include "sequence/HysteresisTemprCmd.h"
#include "sequence/LocateCmd.h"
#include "sequence/MeasureCmd.h"
#include "sequence/SeqCmdFactory.h"

namespace vsm {

CommandList::CommandList(const SequenceDefaults& defaults, std::int32_t firstHandle)
    : defaults_(defaults), nextHandle_(firstHandle >= 1 ? firstHandle : 1) {}

CommandList::~CommandList() = default;

DialogCommands CommandList::CreateDialogCommands() {
    DialogCommands dialogs;
    // The template lambda takes Cmd from the slot's type; the slot keeps a non-owning pointer that
    // dangles once Clear destroys the command.
    const auto add = [this]<class Cmd>(Cmd*& slot) {
        auto cmd = std::make_unique<Cmd>(defaults_);
        slot = cmd.get();
        Append(std::move(cmd));
    };
    add(dialogs.SeqMeasure);
    add(dialogs.SeqMvsField);
    add(dialogs.SeqMvsTemp);
    add(dialogs.SeqLocate);
    add(dialogs.SeqTouchdown);
    add(dialogs.SeqDatafile);
    add(dialogs.SeqComment);
    add(dialogs.SeqForc);
    return dialogs;
}

TSequenceCmd* CommandList::GetClassItem(int kind, std::int32_t hSeqCmd) {
    // 0 names no command; a dialog handle names the dialog's own command, a valid source too.
    const TSequenceCmd* source = hSeqCmd != 0 ? LookUpSeqCmd(hSeqCmd) : nullptr;
    auto cmd = CreateSeqCmd(kind, defaults_, source);
    // An unknown kind returns before NewHandle runs, so no handle is used up.
    if (!cmd) return nullptr;
    // This overwrites the fixed dialog handle the command's constructor sets.
    cmd->tessalyHandle = NewHandle();
    return Append(std::move(cmd));
}

TSequenceCmd* CommandList::Append(std::unique_ptr<TSequenceCmd> cmd) {
    if (!cmd) throw std::invalid_argument("CommandList::Append: no command");
    commands_.push_back(std::move(cmd));
    return commands_.back().get();
}

TSequenceCmd* CommandList::LookUpSeqCmd(std::int32_t hSeqCmd) const {
    const auto it = std::find_if(commands_.begin(), commands_.end(),
                                 [&](const auto& cmd) { return cmd->tessalyHandle == hSeqCmd; });
    return it == commands_.end() ? nullptr : it->get();
}

int CommandList::DeleteSeqCmd(std::int32_t hSeqCmd) {
    // Dialog handles return early, so the commands the dialogs point to are never destroyed here.
    if (IsDialogHandle(hSeqCmd)) return 1;
    const auto it = std::find_if(commands_.begin(), commands_.end(),
                                 [&](const auto& cmd) { return cmd->tessalyHandle == hSeqCmd; });
    if (it != commands_.end()) commands_.erase(it);
    return 1;
}

void CommandList::Clear() {
    commands_.clear();
}

bool CommandList::HandleInUse(std::int32_t handle) const {
    return std::any_of(commands_.begin(), commands_.end(),
                       [&](const auto& cmd) { return cmd->tessalyHandle == handle; });
}

std::int32_t CommandList::NewHandle() {
    // Positive handles only: 0 means "no command" and the dialog handles are negative. There are
    // always fewer live commands than handles, so the search ends.
    for (;;) {
        const std::int32_t handle = nextHandle_;
        // The counter wraps from the largest int32 to 1, never to 0 or a negative value.
        nextHandle_ = handle == std::numeric_limits<std::int32_t>::max() ? 1 : handle + 1;
        // Each candidate costs a scan of all commands.
        if (!HandleInUse(handle)) return handle;
    }
}

}  // namespace vsm
