/*
 * Adds "seq" with two children that run on the installed option through RunInstalledOption. The
 * check child reads a sequence file's lines. For each line whose first word is a command keyword,
 * it creates a fresh command of that kind, parses the line into it and prints the result with the
 * command's file and editor strings; any other line is echoed after "- ". The defaults child
 * creates one new command of each kind 1 to 7 and prints its strings without parsing. Every
 * command is created with GetClassItem on the kind's measurement handle and destroyed after
 * printing.
 */
#include <filesystem>
#include <iostream>
#include <system_error>

#include "host/OptionSession.h"
#include "host/cli/CommandRegistry.h"
#include "host/cli/OptionRun.h"
#include "platform/TextFile.h"
#include "sequence/SequenceCmd.h"

namespace vsm::cli {
namespace {

// The kind 1..7 whose keyword is the line's first word; 0 for any other line.
int KindOfLine(const std::string& line) {
    // A line with no space makes find return npos, so the whole line is taken as the keyword.
    const std::string first = line.substr(0, line.find(' '));
    const auto kind = SeqCmdKindFromKeyword(first);
    return kind ? static_cast<int>(*kind) : 0;
}

std::string Strings(IOption& option, std::int32_t hMeasure, std::int32_t hSeqCmd) {
    std::string file, editor;
    option.GetFileString(hMeasure, hSeqCmd, file);
    option.GetEditorString(hMeasure, hSeqCmd, editor);
    // The file string and the editor string are joined by a tab.
    return file + "\t" + editor;
}

void Check(OptionSession& session, const std::vector<std::string>& lines) {
    IOption& option = session.Option();
    for (const std::string& line : lines) {
        const int kind = KindOfLine(line);
        if (kind == 0) {
            std::cout << "- " << line << "\n";
            continue;
        }
        const std::int32_t hMeasure = session.MeasurementHandle(kind);
        std::int32_t hSeqCmd = 0;
        // Failure to create a command aborts the whole check; RunInstalledOption then uninstalls
        // and reports the reason.
        if (option.GetClassItem(hMeasure, 0, 0, hSeqCmd).Failed())
            throw std::runtime_error("cannot create a command: " + option.LastErrorText());
        std::int32_t parsed = 1;
        const HResult hr = option.ParseCommandString(hMeasure, hSeqCmd, line, parsed);
        // A parse failure prints "E " and the option's error text instead of the parsed value, and
        // the loop goes on to the next line.
        const std::string result =
            hr.Failed() ? "E " + option.LastErrorText() : std::to_string(parsed);
        std::cout << result << "\t" << Strings(option, hMeasure, hSeqCmd) << "\n";
        std::int32_t ignored = 0;
        // The command is destroyed even when parsing failed, and the result is ignored, so each
        // line starts from a new command.
        option.DestroySeqCmd(hMeasure, hSeqCmd, ignored);
    }
}

void Defaults(OptionSession& session) {
    IOption& option = session.Option();
    // Kinds 1 to 7 are the same range that KindOfLine recognises.
    for (int kind = 1; kind <= 7; ++kind) {
        const std::int32_t hMeasure = session.MeasurementHandle(kind);
        std::int32_t hSeqCmd = 0;
        if (option.GetClassItem(hMeasure, 0, 0, hSeqCmd).Failed())
            throw std::runtime_error("cannot create a command: " + option.LastErrorText());
        std::cout << Strings(option, hMeasure, hSeqCmd) << "\n";
        std::int32_t ignored = 0;
        option.DestroySeqCmd(hMeasure, hSeqCmd, ignored);
    }
}

void AddSeqCommand(CLI::App& app, HostOptions& options, int& exitCode) {
    auto* seq = app.add_subcommand("seq", "Sequence commands of the option");
    seq->require_subcommand(1);

    // The path is held by a shared pointer so the option's storage outlives this function and
    // lives as long as the callback.
    auto file = std::make_shared<std::string>();
    auto* check = seq->add_subcommand("check", "Parse each option line of a sequence file");
    check->add_option("FILE", *file, "Sequence file")->required();
    check->callback([&options, &exitCode, file] {
        std::vector<std::string> lines;
        std::string error;
        // A folder opens as a stream that reads as empty.
        std::error_code ec;
        // The error_code overload keeps a missing or unreadable path from throwing here.
        if (std::filesystem::is_directory(*file, ec))
            error = "cannot open " + *file + ": " +
                    std::make_error_code(std::errc::is_a_directory).message();
        // A file problem is reported before the option is installed, with exit code 1.
        if (!error.empty() || !ReadLines(*file, lines, &error)) {
            std::cerr << "tessaly: " << error << "\n";
            exitCode = 1;
            return;
        }
        // Capturing lines by reference holds because RunInstalledOption runs the body before it
        // returns.
        exitCode = RunInstalledOption(options, [&](OptionSession& s) { Check(s, lines); });
    });

    auto* defaults = seq->add_subcommand("defaults", "File and editor strings of new commands");
    defaults->callback([&options, &exitCode] { exitCode = RunInstalledOption(options, Defaults); });
}

const RegisterCommand registered(AddSeqCommand);

}  // namespace
}  // namespace vsm::cli
