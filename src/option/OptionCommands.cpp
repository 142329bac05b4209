/*
 * Adapts the command list to the host's sequence-command interface. Before creating commands or
 * editor text, it refreshes the list's defaults from the option's current settings. Commands are
 * addressed by handle and kind. A handle whose command is of another kind is treated as unknown,
 * so Parse returns 1 and the string getters return nothing. Runs go to a runner set afterward;
 * without one a run is refused.
 */
#include "option/OptionCommands.h"

#include <stdexcept>

namespace vsm {

OptionCommands::OptionCommands(const OptionContext& ctx) : ctx_(ctx) {}

SequenceDefaults OptionCommands::CurrentDefaults() const {
    SequenceDefaults d;
    d.PlatformKind = ctx_.platformKind;
    d.DefaultAmplitude = ctx_.DefaultAmplitude;
    d.DefaultFrequency = ctx_.DefaultFrequency;
    d.DefaultDeltaTime = ctx_.AutoCenterMinutes;
    d.DefaultDeltaTemperature = ctx_.AutoCenterKelvin;
    d.DefaultDeltaField = ctx_.AutoCenterOersted;
    d.ShowLocateDialog = ctx_.ShowLocateButton;
    return d;
}

void OptionCommands::CreateDialogCommands() {
    // The dialog commands are built once, and only DestroyAll allows them to be rebuilt.
    if (dialogsCreated_) return;
    // New dialog commands take their defaults from the settings as they are at this moment.
    list_.SetDefaults(CurrentDefaults());
    dialogs_ = list_.CreateDialogCommands();
    dialogsCreated_ = true;
}

std::int32_t OptionCommands::CreateCommand(int kind, std::int32_t source) {
    list_.SetDefaults(CurrentDefaults());
    TSequenceCmd* cmd = list_.GetClassItem(kind, source);
    // An unknown kind throws rather than returning a handle.
    if (!cmd) throw std::invalid_argument("no command kind " + std::to_string(kind));
    return cmd->tessalyHandle;
}

bool OptionCommands::Exists(std::int32_t handle) const {
    return list_.LookUpSeqCmd(handle) != nullptr;
}

TSequenceCmd* OptionCommands::Find(int kind, std::int32_t handle) const {
    TSequenceCmd* cmd = list_.LookUpSeqCmd(handle);
    return cmd && static_cast<int>(cmd->Kind()) == kind ? cmd : nullptr;
}

int OptionCommands::Parse(int kind, std::int32_t handle, const std::string& params) {
    TSequenceCmd* cmd = Find(kind, handle);
    return cmd ? cmd->ParseCommandString(params) : 1;
}

std::optional<std::string> OptionCommands::FileString(int kind, std::int32_t handle) const {
    const TSequenceCmd* cmd = Find(kind, handle);
    if (!cmd) return std::nullopt;
    return cmd->GetFileString();
}

std::optional<std::string> OptionCommands::EditorString(int kind, std::int32_t handle) const {
    const TSequenceCmd* cmd = Find(kind, handle);
    if (!cmd) return std::nullopt;
    return cmd->GetEditorString(CurrentDefaults());
}

int OptionCommands::Destroy(std::int32_t handle) {
    return list_.DeleteSeqCmd(handle);
}

// Without a runner (no hardware side) a run is refused and the caller
// releases the host's sequence.
int OptionCommands::Run(int kind, const std::string& params) {
    if (!runner_) return 1;
    return runner_(kind, params, CurrentDefaults());
}

void OptionCommands::DestroyAll() {
    list_.Clear();
    // Cleared so the next CreateDialogCommands builds the dialogs again for the emptied list.
    dialogsCreated_ = false;
}

}  // namespace vsm
