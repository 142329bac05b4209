#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "sequence/SequenceDefaults.h"

namespace vsm {

// The seven kinds of sequence command, numbered as the option registers them with the host.
enum class SeqCmdKind : int {
    Measure = 1,          // "VSMCO", TMeasureCmd
    Datafile = 2,         // "VSMDF", TDatafileCmd
    Comment = 3,          // "VSMCM", TCommentCmd
    Locate = 4,           // "VSMLS", TLocateCmd
    HysteresisField = 5,  // "VSMMH", THysteresisFieldCmd
    HysteresisTempr = 6,  // "VSMMT", THysteresisTemprCmd
    Forc = 7,             // "VSMFR", TForcCmd
};

inline constexpr int kSeqCmdKindCount = 7;

// nullopt unless 1 <= kind <= 7.
std::optional<SeqCmdKind> SeqCmdKindFromInt(int kind);
// The keyword that starts the kind's sequence lines, e.g. "VSMCO".
std::string_view SeqCmdKeyword(SeqCmdKind kind);
// The kind whose keyword is exactly `keyword`; nullopt for any other text.
std::optional<SeqCmdKind> SeqCmdKindFromKeyword(std::string_view keyword);

// Name of gain range `index` 0..3 ("250mV" .. "250µV"); empty for any other index.
std::string_view GainRangeName(int index);

// A sequence line whose A/C or V/M item is malformed: an error of the whole parse, which the
// host entry point reports as a failure. The command that was being parsed is left unchanged.
class SeqCmdError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Handles of the commands that belong to the sequence dialogs. Commands created for the host
// get fresh handles, never one of these and never 0 ("no command").
inline constexpr std::int32_t kMeasureDialogHandle = -1;   // TMeasureCmd and its derived classes
inline constexpr std::int32_t kDatafileDialogHandle = -3;  // TDatafileCmd
inline constexpr std::int32_t kCommentDialogHandle = -5;   // TCommentCmd
inline constexpr std::int32_t kLocateDialogHandle = -7;    // TLocateCmd
bool IsDialogHandle(std::int32_t handle);

// Base of every sequence command: plain data that the host creates, copies, edits, formats and
// parses by handle. Host thread only.
class TSequenceCmd {
  public:
    virtual ~TSequenceCmd() = default;

    virtual SeqCmdKind Kind() const = 0;
    // The sequence-file line, keyword included.
    virtual std::string GetFileString() const = 0;
    // The one-line description in the host's sequence editor.
    virtual std::string GetEditorString(const SequenceDefaults& context) const = 0;
    // Reads a line without its keyword and the blank after it. 0 when read completely, 1 when a
    // token is missing or does not convert; the fields read before that keep their new values
    // (a line with an empty test-data item reads completely and still answers 1). Throws
    // SeqCmdError for a malformed A/C or V/M item, leaving the command unchanged.
    virtual int ParseCommandString(std::string_view text) = 0;

    std::int32_t tessalyHandle = 0;
    std::int32_t DataFlags = 0;
    std::int32_t VmapFlags = 0;
    std::string VmapFile;
    std::int32_t MeasureCount = 0;
    std::int32_t FilterCode = 0;

  protected:
    TSequenceCmd() = default;
    // Value copies serve only to parse into a scratch copy; a command is copied for the host
    // through the copying constructors, which take over only some fields.
    TSequenceCmd(const TSequenceCmd&) = default;
    TSequenceCmd& operator=(const TSequenceCmd&) = default;
};

// Commands that vibrate the sample.
class TVsmCmd : public TSequenceCmd {
  public:
    double MeasureType = 0;
    double Amplitude = 0;
    double Frequency = 0;
    std::int32_t Interactive = 0;

  protected:
    // Defaults; then, when `source` is a TVsmCmd, its data items, map, count, filter code, kind,
    // amplitude and frequency.
    TVsmCmd(const SequenceDefaults& defaults, const TSequenceCmd* source);
    TVsmCmd(const TVsmCmd&) = default;
    TVsmCmd& operator=(const TVsmCmd&) = default;

    void CopyVsmFields(const TVsmCmd& source);
};

// Runs `parse` on a scratch copy of `cmd` and keeps the copy unless it throws, so that a parse
// ended by an error leaves the command as it was.
template <class Cmd, class Parse>
int ParseIntoCopy(Cmd& cmd, Parse&& parse) {
    Cmd work(cmd);
    const int result = parse(work);
    cmd = std::move(work);
    return result;
}

}  // namespace vsm
