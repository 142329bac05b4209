/*
 * Builds, writes and parses the VSMDF data-file command. The line holds the quoted path,
 * UseRawdata, FileAction and the quoted title in that order, and parsing reads them back in the
 * same order. The editor string summarizes the action and the raw-data option.
 */
#include "sequence/DatafileCmd.h"

#include "sequence/SeqTokens.h"

namespace vsm {

TDatafileCmd::TDatafileCmd(const SequenceDefaults& /*defaults*/, const TSequenceCmd* source) {
    tessalyHandle = kDatafileDialogHandle;
    if (const auto* datafile = dynamic_cast<const TDatafileCmd*>(source)) {
        Datafile = datafile->Datafile;
        UseRawdata = datafile->UseRawdata;
        FileAction = datafile->FileAction;
        FileTitle = datafile->FileTitle;
    }
}

std::string TDatafileCmd::GetFileString() const {
    return "VSMDF " + Quoted(Datafile) + " " + std::to_string(UseRawdata) + " " +
           std::to_string(FileAction) + " " + Quoted(FileTitle);
}

int TDatafileCmd::ParseCommandString(std::string_view text) {
    std::string_view rest = text;
    auto path = ReadTextToken(rest);
    if (!path) return 1;
    Datafile = std::move(*path);
    // UseRawdata is read before FileAction, as written; on a failing token, fields already read
    // keep their new values.
    for (std::int32_t* field : {&UseRawdata, &FileAction}) {
        const auto v = ReadIntegerToken(rest);
        if (!v) return 1;
        *field = *v;
    }
    auto title = ReadTextToken(rest);
    if (!title) return 1;
    FileTitle = std::move(*title);
    return 0;
}

std::string TDatafileCmd::GetEditorString(const SequenceDefaults& /*context*/) const {
    // Any non-zero FileAction shows Append; LogRawData shows only for exactly 1.
    std::string text = FileAction == 0 ? "New" : "Append";
    text += " Datafile " + Quoted(Datafile);
    if (UseRawdata == 1) text += ", LogRawData";
    return text;
}

}  // namespace vsm
