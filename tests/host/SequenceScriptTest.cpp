/*
 * Checks ParseSequenceScript and ReadSequenceScript. The tests cover which lines become ScriptLine
 * entries of each kind, and what each keeps: numbers, centre mode, keyword, raw parameter text and
 * its input line number. They also check the exact message for the first bad line. Parsing checks
 * the whole script and throws std::runtime_error naming that line, so a bad script is refused
 * before any of it runs.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/sequence/SequenceScript.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

using host::ParseSequenceScript;
using host::ScriptLine;

TEST(SequenceScript, ReadsEveryKindOfLineAndSkipsBlanksAndComments) {
    // Ten input lines, one of them a comment ending in CR and one blank, leave eight parsed lines.
    const auto script = ParseSequenceScript({
        "# a quick check\r",
        "CENTER TOUCHDOWN",
        "",
        "field 10000 200 1 0",
        "TEMP 300 5",
        "WAITFOR 30",
        "CHAMBER 3",
        "  VSMCO 1 0 1,2,3 \"comment, with comma\"",
        "CENTER 12.5",
        "center scan",
    });
    ASSERT_EQ(script.lines.size(), 8u);
    EXPECT_EQ(script.lines[0].kind, ScriptLine::Kind::Center);
    EXPECT_EQ(script.lines[0].center, ScriptLine::CenterMode::Touchdown);
    EXPECT_EQ(script.lines[0].number, 2);
    EXPECT_EQ(script.lines[1].kind, ScriptLine::Kind::Field);
    // Keywords match regardless of case, as the lower-case "field" shows.
    EXPECT_EQ(script.lines[1].numbers, (std::vector<double>{10000, 200, 1, 0}));
    EXPECT_EQ(script.lines[2].numbers, (std::vector<double>{300, 5}));
    EXPECT_EQ(script.lines[3].kind, ScriptLine::Kind::WaitFor);
    EXPECT_EQ(script.lines[4].kind, ScriptLine::Kind::Chamber);
    const ScriptLine& option = script.lines[5];
    EXPECT_EQ(option.kind, ScriptLine::Kind::Option);
    EXPECT_EQ(option.keyword, "VSMCO");
    // Leading spaces and the keyword are dropped, but the parameters stay as raw text with their
    // commas and quotes.
    EXPECT_EQ(option.parameters, "1 0 1,2,3 \"comment, with comma\"");
    // The VSMCO line is the eighth input line, although it is the sixth parsed line.
    EXPECT_EQ(option.number, 8);
    EXPECT_EQ(script.lines[6].center, ScriptLine::CenterMode::Given);
    EXPECT_EQ(script.lines[6].numbers, (std::vector<double>{12.5}));
    EXPECT_EQ(script.lines[7].center, ScriptLine::CenterMode::Scan);
    // An index into lines, not an input line number.
    EXPECT_EQ(script.FirstOptionLine(), 5u);
}

TEST(SequenceScript, AnOptionLineWithoutParametersKeepsAnEmptyText) {
    const auto script = ParseSequenceScript({"VSMCM"});
    ASSERT_EQ(script.lines.size(), 1u);
    EXPECT_EQ(script.lines[0].keyword, "VSMCM");
    EXPECT_EQ(script.lines[0].parameters, "");
}

TEST(SequenceScript, RefusesTheFirstBadLineWithItsNumberBeforeAnythingRuns) {
    struct Case {
        std::string line;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"MEASURE NOW", "line 3: unknown line \"MEASURE NOW\""},
        {"FIELD 100", "line 3: usage: FIELD <Oe> <rate Oe/s> [approach] [mode]"},
        {"FIELD 100 abc", "line 3: \"abc\" is not a number"},
        {"FIELD 100 0", "line 3: the field rate must be above 0"},
        {"TEMP 0 5", "line 3: the temperature must be above 0 K"},
        {"TEMP 300 -1", "line 3: the temperature rate must be above 0"},
        {"WAITFOR -2", "line 3: the wait must not be negative"},
        {"WAITFOR", "line 3: usage: WAITFOR <seconds>"},
        {"CHAMBER 2.5", "line 3: the chamber code must be a whole number of 0 or more"},
        {"CENTER", "line 3: usage: CENTER TOUCHDOWN | SCAN | <mm>"},
        {"CENTER somewhere", "line 3: usage: CENTER TOUCHDOWN | SCAN | <mm>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            ParseSequenceScript({"VSMCO", "# fine so far", c.line, "VSMCO"});
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(SequenceScript, AMissingFileIsAClearError) {
    EXPECT_THROW(host::ReadSequenceScript("/nonexistent/run.seq"), std::runtime_error);
    const auto dir = FreshTestDir("script");
    // Written with CRLF endings, which the reader must strip, as the text "VSMCO" below shows.
    WriteFileText(dir / "run.seq", "WAITFOR 1\r\nVSMCO\r\n");
    const auto script = host::ReadSequenceScript(dir / "run.seq");
    ASSERT_EQ(script.lines.size(), 2u);
    EXPECT_EQ(script.lines[1].text, "VSMCO");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vsm::test
