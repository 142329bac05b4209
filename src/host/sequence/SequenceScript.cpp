/*
 * Reads a sequence file into ScriptLines and checks every line before any of them runs. Blank
 * lines and lines starting with # are dropped, and a trailing carriage return is removed. Each
 * kept line holds its 1-based file line number for errors. A line whose first word, in any case,
 * is an option keyword keeps the rest of its text as parameters with no further check. FIELD,
 * TEMP, WAITFOR, CHAMBER and CENTER get their numbers parsed and range-checked, and any other line
 * is refused. The first refusal throws std::runtime_error, which ends the parse.
 */
#include "host/sequence/SequenceScript.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "platform/NumberFormat.h"

namespace vsm::host {
namespace {

// Compared with the upper-cased first word, so "vsmco" matches too.
constexpr std::array<std::string_view, 7> kOptionKeywords = {"VSMCO", "VSMMH", "VSMMT", "VSMFR",
                                                             "VSMLS", "VSMDF", "VSMCM"};

// Splits on runs of blanks and tabs only. The views point into text's buffer and are valid only
// while that buffer lives.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Changes only ASCII a to z and leaves every other byte as it is.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

[[noreturn]] void Refuse(int number, const std::string& reason) {
    throw std::runtime_error("line " + std::to_string(number) + ": " + reason);
}

// `words[1..]` as numbers: at least `required`, at most `allowed`.
std::vector<double> Numbers(const ScriptLine& line, const std::vector<std::string_view>& words,
                            std::size_t required, std::size_t allowed, const char* usage) {
    // words holds the keyword first, so given counts only the numbers; e.g. "FIELD 1000" gives 1,
    // which falls short of the 2 required.
    const std::size_t given = words.size() - 1;
    if (given < required || given > allowed) Refuse(line.number, std::string("usage: ") + usage);
    std::vector<double> numbers;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const auto v = ParseDouble(words[i]);
        if (!v) Refuse(line.number, "\"" + std::string(words[i]) + "\" is not a number");
        numbers.push_back(*v);
    }
    return numbers;
}

// True when casting to long long and back changes nothing, e.g. for 3.0 but not for 3.5.
bool WholeNumber(double v) {
    return v == static_cast<double>(static_cast<long long>(v));
}

ScriptLine ParseLine(int number, const std::string& text) {
    ScriptLine line;
    line.number = number;
    line.text = text;
    const std::string_view trimmed = Trim(text);
    const auto words = Words(trimmed);
    const std::string head = Upper(words.front());

    for (std::string_view keyword : kOptionKeywords) {
        if (head != keyword) continue;
        line.kind = ScriptLine::Kind::Option;
        line.keyword = head;
        // Example: "vsmmh  1 2" gives the keyword VSMMH and, after Trim, the parameters "1 2".
        line.parameters = std::string(Trim(trimmed.substr(words.front().size())));
        return line;
    }
    if (head == "FIELD") {
        line.kind = ScriptLine::Kind::Field;
        line.numbers = Numbers(line, words, 2, 4, "FIELD <Oe> <rate Oe/s> [approach] [mode]");
        // The field target itself may be zero or negative; only the rate must be above 0.
        if (line.numbers[1] <= 0) Refuse(number, "the field rate must be above 0");
    } else if (head == "TEMP") {
        line.kind = ScriptLine::Kind::Temp;
        line.numbers = Numbers(line, words, 2, 3, "TEMP <K> <rate K/min> [approach]");
        if (line.numbers[0] <= 0) Refuse(number, "the temperature must be above 0 K");
        if (line.numbers[1] <= 0) Refuse(number, "the temperature rate must be above 0");
    } else if (head == "WAITFOR") {
        line.kind = ScriptLine::Kind::WaitFor;
        line.numbers = Numbers(line, words, 1, 1, "WAITFOR <seconds>");
        if (line.numbers[0] < 0) Refuse(number, "the wait must not be negative");
    } else if (head == "CHAMBER") {
        line.kind = ScriptLine::Kind::Chamber;
        line.numbers = Numbers(line, words, 1, 1, "CHAMBER <code>");
        // CHAMBER 2 passes; CHAMBER 2.5 and CHAMBER -1 are refused.
        if (!WholeNumber(line.numbers[0]) || line.numbers[0] < 0)
            Refuse(number, "the chamber code must be a whole number of 0 or more");
    } else if (head == "CENTER") {
        line.kind = ScriptLine::Kind::Center;
        const char* usage = "usage: CENTER TOUCHDOWN | SCAN | <mm>";
        if (words.size() != 2) Refuse(number, usage);
        const std::string mode = Upper(words[1]);
        if (mode == "TOUCHDOWN") {
            line.center = ScriptLine::CenterMode::Touchdown;
        } else if (mode == "SCAN") {
            line.center = ScriptLine::CenterMode::Scan;
        } else if (const auto mm = ParseDouble(words[1])) {
            line.center = ScriptLine::CenterMode::Given;
            line.numbers = {*mm};
        } else {
            Refuse(number, usage);
        }
    } else {
        Refuse(number, "unknown line \"" + std::string(trimmed) + "\"");
    }
    return line;
}

}  // namespace

// Returns lines.size() when there is no option line, which the engine's Run reads as nothing to
// submit.
std::size_t SequenceScript::FirstOptionLine() const {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == ScriptLine::Kind::Option) return i;
    return lines.size();
}

SequenceScript ParseSequenceScript(const std::vector<std::string>& lines) {
    SequenceScript script;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text = lines[i];
        // getline splits on \n only, and the file is opened binary with no conversion, so
        // stripping the \r here makes CRLF files parse like LF files.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const std::string_view trimmed = Trim(text);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        // i + 1 is the line in the file, so the count includes the skipped blank and comment
        // lines.
        script.lines.push_back(ParseLine(static_cast<int>(i + 1), text));
    }
    return script;
}

SequenceScript ReadSequenceScript(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the sequence file " + file.string());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    // Checks bad() only, because getline sets eof and fail as a normal part of reaching the end.
    if (in.bad()) throw std::runtime_error("cannot read the sequence file " + file.string());
    return ParseSequenceScript(lines);
}

}  // namespace vsm::host
