#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sequence/SequenceCmd.h"
#include "sequence/SequenceDefaults.h"

namespace vsm {

class TMeasureCmd;
class THysteresisFieldCmd;
class THysteresisTemprCmd;
class TLocateCmd;
class TDatafileCmd;
class TCommentCmd;
class TForcCmd;

// The commands the sequence dialogs own, each named after its dialog. They live in the command
// list and carry the fixed handles -1, -3, -5 and -7, which the host cannot destroy.
struct DialogCommands {
    TMeasureCmd* SeqMeasure = nullptr;           // TfrmSeqMeasure
    THysteresisFieldCmd* SeqMvsField = nullptr;  // the sequence TfrmMvsField
    THysteresisTemprCmd* SeqMvsTemp = nullptr;   // the sequence TfrmMvsTemp
    TLocateCmd* SeqLocate = nullptr;             // TfrmSeqLocate
    TLocateCmd* SeqTouchdown = nullptr;          // TfrmSeqTouchdown
    TDatafileCmd* SeqDatafile = nullptr;         // TfrmSeqDatafile
    TCommentCmd* SeqComment = nullptr;           // TfrmSeqComment
    TForcCmd* SeqForc = nullptr;                 // TfrmSeqForc
};

// Every live sequence command, in the order it was added; owns them. The host names its
// commands by handle. Host thread only.
class CommandList {
  public:
    // `firstHandle` (>= 1) is the first handle given out; handles then rise and wrap to 1.
    explicit CommandList(const SequenceDefaults& defaults = {}, std::int32_t firstHandle = 1);
    ~CommandList();
    CommandList(const CommandList&) = delete;
    CommandList& operator=(const CommandList&) = delete;

    // What new commands take their defaults from; the option updates it as the settings and the
    // VSM calibration are read. Commands already made keep their values.
    const SequenceDefaults& Defaults() const { return defaults_; }
    void SetDefaults(const SequenceDefaults& defaults) { defaults_ = defaults; }

    // Appends the eight dialog-owned commands, in the dialogs' order, with their fixed handles.
    DialogCommands CreateDialogCommands();

    // A new command of `kind` (1..7) with a fresh handle, appended to the list: copied from the
    // live command `hSeqCmd` when there is one, else with the class defaults. nullptr, and nothing
    // created, for any other kind. Fresh handles are positive and unique among live commands.
    TSequenceCmd* GetClassItem(int kind, std::int32_t hSeqCmd);

    // Appends `cmd` as it is (its handle unchanged) and returns it.
    TSequenceCmd* Append(std::unique_ptr<TSequenceCmd> cmd);

    // The first command, in insertion order, whose handle is `hSeqCmd`; nullptr when none.
    TSequenceCmd* LookUpSeqCmd(std::int32_t hSeqCmd) const;

    // Removes and destroys the first command whose handle is `hSeqCmd`. The fixed handles -1, -3,
    // -5 and -7 are shared by dialog commands that belong to the dialogs: for them nothing is
    // destroyed. Always returns 1.
    int DeleteSeqCmd(std::int32_t hSeqCmd);

    // Destroys every command.
    void Clear();

    std::size_t size() const { return commands_.size(); }
    bool empty() const { return commands_.empty(); }
    // The command at `index` in insertion order.
    TSequenceCmd& operator[](std::size_t index) const { return *commands_[index]; }

  private:
    std::int32_t NewHandle();
    bool HandleInUse(std::int32_t handle) const;

    SequenceDefaults defaults_;
    std::int32_t nextHandle_;
    std::vector<std::unique_ptr<TSequenceCmd>> commands_;
};

}  // namespace vsm
