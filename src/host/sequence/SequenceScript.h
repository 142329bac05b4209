#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vsm::host {

// One line of a sequence file as the host's engine runs it: a line for the
// option (by its keyword), or one of the host's own lines.
struct ScriptLine {
    enum class Kind {
        Option,   // VSMCO, VSMMH, VSMMT, VSMFR, VSMLS, VSMDF, VSMCM
        Field,    // FIELD <Oe> <rate Oe/s> [approach] [mode]
        Temp,     // TEMP <K> <rate K/min> [approach]
        WaitFor,  // WAITFOR <seconds>
        Chamber,  // CHAMBER <code>
        Center,   // CENTER TOUCHDOWN | SCAN | <mm>
    };
    enum class CenterMode { Touchdown, Scan, Given };

    int number = 0;    // 1-based line number in the file
    std::string text;  // the line as written, without its line end
    Kind kind = Kind::Option;
    std::string keyword;          // Option: the keyword, upper case
    std::string parameters;       // Option: the text after the keyword and its blank
    std::vector<double> numbers;  // Field, Temp, WaitFor, Chamber, Center (Given)
    CenterMode center = CenterMode::Touchdown;
};

struct SequenceScript {
    std::vector<ScriptLine> lines;  // blank and comment lines left out
    // The index of the first option line; lines.size() when there is none.
    std::size_t FirstOptionLine() const;
};

// Checks every line before anything runs. Throws std::runtime_error with
// "line N: <reason>" for the first line that is not understood.
SequenceScript ParseSequenceScript(const std::vector<std::string>& lines);
// The file's lines (CR LF or LF); throws std::runtime_error when it cannot
// be read.
SequenceScript ReadSequenceScript(const std::filesystem::path& file);

}  // namespace vsm::host
