/*
 * Tests the generic INI layer. LoadSettingsFile parses a file into a SettingsList of section, key,
 * value and a pending flag. FindSettingsKey and the ReadSetting helpers look up and convert
 * values. ReportLeftoverSettings warns about entries that were never read. WriteSettingValue
 * rewrites a single key using a backup file and a temporary file. Looking a key up clears its
 * pending flag, so the leftover report has to come after the reads it is meant to audit.
 * Table-driven cases fix the parse rules, which number texts convert and which keep the default,
 * and how one key is replaced or inserted.
 */
#include <clocale>
#include <optional>

#include "ConfigTestSupport.h"
#include "config/SettingsFile.h"

namespace vsm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// --- Syntax --------------------------------------------------------------

struct SyntaxCase {
    const char* name;
    const char* content;
    // Lookup ignores letter case, and a key under a section is written as "SECTION:key".
    const char* key;                   // looked up after loading
    std::optional<std::string> value;  // nullopt: not found
    // The expected return value; the cases use 0 for a clean file and 3 when illegal lines were
    // skipped.
    int result;
    // How many entries the file yields; comments, headers and illegal lines add none.
    std::size_t entries;
};

class SettingsSyntax : public ConfigTest, public ::testing::WithParamInterface<SyntaxCase> {};

TEST_P(SettingsSyntax, LoadsAndFinds) {
    const SyntaxCase& c = GetParam();
    Write(dir / "t.ini", c.content);
    SettingsList list;
    EXPECT_EQ(LoadSettingsFile(dir / "t.ini", list, report), c.result);
    EXPECT_EQ(list.entries.size(), c.entries);
    // A negative index means the key was not found.
    const int i = FindSettingsKey(list, c.key);
    if (c.value) {
        ASSERT_GE(i, 0);
        EXPECT_EQ(list.entries[static_cast<std::size_t>(i)].value, *c.value);
        // An entry that has been looked up is no longer pending, so it will not appear in a
        // leftover report.
        EXPECT_FALSE(list.entries[static_cast<std::size_t>(i)].pending);
    } else {
        EXPECT_LT(i, 0);
    }
}

// A key under a header is only found by its prefixed name. Brackets after '=' belong to the value.
// Any line where ']' comes before an '=' is a header, named by the text between its start (less a
// leading '[') and the ']', so "ABC]" names section ABC. Illegal lines are skipped while the
// following keys still load.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSyntax,
    ::testing::Values(
        SyntaxCase{"TrailingCommentAndBlanks", "VSM CAN        =  8  ; CAN I/O address\r\n",
                   "vsm can", "8", 0, 1},
        SyntaxCase{"CommentedKey", ";OVEN CAN      = 12  ; CAN I/O address\r\n", "OVEN CAN",
                   std::nullopt, 0, 0},
        SyntaxCase{"IndentedComment", "   ; A=1\r\n", "A", std::nullopt, 0, 0},
        SyntaxCase{"SectionHidesPlainName", "[HEADER]\r\nSERIAL=123\r\n", "SERIAL", std::nullopt, 0,
                   1},
        SyntaxCase{"SectionPrefix", "[HEADER]\r\nSERIAL=123\r\n", "header:serial", "123", 0, 1},
        SyntaxCase{"KeyAboveSection", "TOP=1\r\n[S]\r\nK=2\r\n", "TOP", "1", 0, 2},
        SyntaxCase{"SecondEqualsInValue", "A=B=C\r\n", "A", "B=C", 0, 1},
        SyntaxCase{"EmptyValue", "KEY=\r\n", "KEY", "", 0, 1},
        SyntaxCase{"BracketsInValueStayAKey", "LABEL=Moment [emu]\r\nNEXT=1\r\n", "NEXT", "1", 0,
                   2},
        SyntaxCase{"BracketsInValueKeepValue", "LABEL=Moment [emu]\r\n", "LABEL", "Moment [emu]", 0,
                   1},
        SyntaxCase{"CloseBracketInValue", "UNIT=A]B\r\nNEXT=1\r\n", "NEXT", "1", 0, 2},
        SyntaxCase{"HeaderWithTrailingText", "[Sec] trailing\r\nK=1\r\n", "SEC:K", "1", 0, 1},
        SyntaxCase{"CloseBracketOnlyHeader", "ABC]\r\nK=1\r\n", "ABC:K", "1", 0, 1},
        SyntaxCase{"BracketBeforeEqualsIsHeader", "[A]B=C\r\nK=1\r\n", "A:K", "1", 0, 1},
        SyntaxCase{"ControlCharactersTrimmed", "\t KEY \t=\t value \x01\r\n", "KEY", "value", 0, 1},
        SyntaxCase{"LoneCrLineEnds", "A=1\rB=2\r", "B", "2", 0, 2},
        SyntaxCase{"LfLineEnds", "A=1\nB=2", "B", "2", 0, 2},
        SyntaxCase{"EmptyBracketsIllegal", "[]\r\nK=1\r\n", "K", "1", 3, 1},
        SyntaxCase{"ReversedBracketsIllegal", "][\r\nK=1\r\n", "K", "1", 3, 1},
        SyntaxCase{"WordsWithoutEqualsIllegal", "just words\r\nK=1\r\n", "K", "1", 3, 1},
        SyntaxCase{"EmptyFile", "", "K", std::nullopt, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, LoadSettingsFile_IllegalLineReportedWithItsComment) {
    // The file sits in a subfolder, yet the message must name only "t.ini" and repeat the line
    // including its comment.
    Write(dir / "sub" / "t.ini", "A=1\r\njust words ; and a comment\r\nB=2\r\n");
    SettingsList list;
    EXPECT_EQ(LoadSettingsFile(dir / "sub" / "t.ini", list, report), SettingsLoad::IllegalLines);
    EXPECT_EQ(list.entries.size(), 2u);
    const std::string text = "t.ini Illegal line: just words ; and a comment";
    // The same text goes out twice: as a warning status line and as an error box.
    EXPECT_THAT(recorder.Lines(), ElementsAre(StatusRecorder::Line{StatusLevel::Warning, text}));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].level, BoxLevel::Error);
    EXPECT_EQ(boxes.Boxes()[0].text, text);
}

TEST_F(ConfigTest, LoadSettingsFile_PathResults) {
    SettingsList list;
    // The stale pending entry shows that the list is emptied even when nothing can be loaded.
    list.entries.push_back({"", "STALE", "1", true});
    EXPECT_EQ(LoadSettingsFile("", list, report), SettingsLoad::EmptyPath);
    EXPECT_THAT(list.entries, IsEmpty());
    list.entries.push_back({"", "STALE", "1", true});
    EXPECT_EQ(LoadSettingsFile(dir / "none.ini", list, report), SettingsLoad::Missing);
    EXPECT_THAT(list.entries, IsEmpty());
    // An empty path and a missing file are both reported only through the return value.
    EXPECT_THAT(recorder.Lines(), IsEmpty());
}

TEST_F(ConfigTest, LoadSettingsFile_FindsNameInOtherCase) {
    Write(dir / "VSM.INI", "A=1\r\n");
    SettingsList list;
    // On disk the name is VSM.INI, so the file lookup has to ignore case.
    EXPECT_EQ(LoadSettingsFile(dir / "Vsm.ini", list, report), SettingsLoad::Loaded);
    EXPECT_EQ(list.entries.size(), 1u);
}

TEST_F(ConfigTest, LoadSettingsFile_LongValueCutAndReported) {
    // 10005 characters are cut to MaxSettingValueLength (9999, as the message says). The key still
    // loads and the next one is unaffected.
    Write(dir / "t.ini", "LONG=" + std::string(10005, 'x') + "\r\nK=1\r\n");
    SettingsList list;
    EXPECT_EQ(LoadSettingsFile(dir / "t.ini", list, report), SettingsLoad::Loaded);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].value.size(), MaxSettingValueLength);
    EXPECT_THAT(StatusTexts(), ElementsAre("t.ini Value cut to 9999 characters for key: LONG"));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].level, BoxLevel::Warning);
}

TEST_F(ConfigTest, LoadSettingsFile_ValueOfExactlyMaxLengthIsKeptSilently) {
    // A value exactly at the limit is neither cut nor reported.
    Write(dir / "t.ini", "LONG=" + std::string(MaxSettingValueLength, 'x') + "\r\n");
    SettingsList list;
    LoadSettingsFile(dir / "t.ini", list, report);
    EXPECT_EQ(list.entries.at(0).value.size(), MaxSettingValueLength);
    EXPECT_THAT(recorder.Lines(), IsEmpty());
}

// --- Typed reads ---------------------------------------------------------

struct NumberCase {
    const char* value;
    std::int32_t integer;  // with default -7
    double real;           // with default -7.5
};

class SettingsNumbers : public ConfigTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(SettingsNumbers, ConvertWholeTextOrKeepDefault) {
    const NumberCase& c = GetParam();
    Write(dir / "t.ini", std::string("I=") + c.value + "\r\nR=" + c.value + "\r\n");
    SettingsList list;
    LoadSettingsFile(dir / "t.ini", list, report);
    // The targets start at 99, so a kept default reads -7 or -7.5 rather than leaving 99 behind.
    std::int32_t i = 99;
    double r = 99;
    ReadSettingInteger(list, "I", i, -7);
    ReadSettingReal(list, "R", r, -7.5);
    EXPECT_EQ(i, c.integer);
    EXPECT_EQ(r, c.real);
    // Read, even when unusable: nothing is left over.
    ReportLeftoverSettings(dir / "t.ini", list, report);
    EXPECT_THAT(recorder.Lines(), IsEmpty());
}

// Each case gives the text, then the integer with default -7, then the real with default -7.5.
// "$1F" and "0x1f" give 31 as integers, but the real parser refuses hex. "2147483648" overflows
// int32 and keeps -7, yet reads as a real. Comma decimals, doubled signs, inner blanks, trailing
// letters and "nan" keep both defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsNumbers,
    ::testing::Values(NumberCase{"12", 12, 12}, NumberCase{"-12", -12, -12}, NumberCase{"+7", 7, 7},
                      NumberCase{"12abc", -7, -7.5}, NumberCase{"$1F", 31, -7.5},
                      NumberCase{"0x1f", 31, -7.5}, NumberCase{"-$10", -16, -7.5},
                      NumberCase{"$", -7, -7.5}, NumberCase{"2,5", -7, -7.5},
                      NumberCase{"2.5", -7, 2.5}, NumberCase{"1e3", -7, 1000},
                      NumberCase{"-2.5E-3", -7, -0.0025}, NumberCase{"--5", -7, -7.5},
                      NumberCase{"1 2", -7, -7.5}, NumberCase{"2147483647", 2147483647, 2147483647},
                      NumberCase{"2147483648", -7, 2147483648.0},
                      NumberCase{"$FFFFFFFFF", -7, -7.5}, NumberCase{"nan", -7, -7.5}));

TEST_F(ConfigTest, ReadSettingReal_IgnoresCommaLocale) {
    // Whatever the process locale, "." is the separator and "," is refused.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale may return null, and its result can be overwritten by later calls, so the name is
    // copied and falls back to "C".
    const std::string saved = before ? before : "C";
    // If this locale is not installed the call fails and the test runs under the current locale
    // instead.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    Write(dir / "t.ini", "A=2.5\r\nB=2,5\r\n");
    SettingsList list;
    LoadSettingsFile(dir / "t.ini", list, report);
    double a = 0, b = 0;
    ReadSettingReal(list, "A", a, 1);
    ReadSettingReal(list, "B", b, 1);
    // The locale is restored before any check, so a failing expectation cannot leave the comma
    // locale active for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(a, 2.5);
    EXPECT_EQ(b, 1);
}

TEST_F(ConfigTest, TypedReads_DefaultsAndTargetsLeftAlone) {
    Write(dir / "t.ini", "S=some text\r\nEMPTY=\r\nBAD=x\r\n");
    SettingsList list;
    LoadSettingsFile(dir / "t.ini", list, report);

    std::string s = "before";
    ReadSettingString(list, "S", s);
    EXPECT_EQ(s, "some text");
    // A missing key with a default overwrites the target.
    ReadSettingString(list, "MISSING", s, "default");
    EXPECT_EQ(s, "default");
    // An empty value counts as absent, so the default replaces "default".
    ReadSettingString(list, "EMPTY", s, "dflt");
    EXPECT_EQ(s, "dflt");

    // Without a default a missing, empty or bad value leaves the target.
    std::int32_t i = 5;
    double r = 5.5;
    ReadSettingInteger(list, "MISSING", i);
    ReadSettingInteger(list, "EMPTY", i);
    ReadSettingInteger(list, "BAD", i);
    ReadSettingReal(list, "BAD", r);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(r, 5.5);

    // An empty list answers nothing but still sets defaults.
    SettingsList none;
    // A default is applied even when the list holds no entries at all.
    ReadSettingInteger(none, "S", i, 3);
    EXPECT_EQ(i, 3);
}

// --- Leftover report -----------------------------------------------------

TEST_F(ConfigTest, ReportLeftoverSettings_DuplicateAndUnknownOnce) {
    // This gives a duplicate, a misspelled key and a key under a section, all of which are left
    // unread.
    Write(dir / "sub" / "t.ini",
          "KEY=1\r\nKEY=2\r\nTYPO KEY=3\r\n[HEADER]\r\nSERIAL = 123 ; comment\r\n");
    SettingsList list;
    LoadSettingsFile(dir / "sub" / "t.ini", list, report);
    std::int32_t v = 0;
    // The lowercase lookup matches the first KEY, which leaves KEY=2 pending.
    ReadSettingInteger(list, "key", v, 0);
    EXPECT_EQ(v, 1);  // the first of two

    // Warnings do not change the return value of 0. Each reported line is rebuilt as
    // "SECTION:KEY=value", with blanks and the comment removed.
    EXPECT_EQ(ReportLeftoverSettings(dir / "sub" / "t.ini", list, report), 0);
    EXPECT_THAT(StatusTexts(), ElementsAre("t.ini Misspelled or duplicate key in line: KEY=2",
                                           "t.ini Misspelled or duplicate key in line: TYPO KEY=3",
                                           "t.ini Misspelled or duplicate key in line: "
                                           "HEADER:SERIAL=123"));
    EXPECT_EQ(boxes.Boxes().size(), 3u);
    for (const auto& box : boxes.Boxes()) EXPECT_EQ(box.level, BoxLevel::Warning);

    // Reported entries count as read: a second report is silent.
    recorder.Clear();
    ReportLeftoverSettings(dir / "sub" / "t.ini", list, report);
    EXPECT_THAT(recorder.Lines(), IsEmpty());
}

// --- Rewriting one key ---------------------------------------------------

struct WriteCase {
    const char* name;
    const char* before;
    const char* key;
    const char* value;
    const char* after;
};

class SettingsWriteValue : public ConfigTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(SettingsWriteValue, ReplacesOrAddsOneLine) {
    const WriteCase& c = GetParam();
    // The backup and temporary files are expected beside the target, named with ".bak" and ".tmp"
    // appended.
    const fs::path file = dir / "Vsm.ini";
    Write(file, c.before);
    EXPECT_EQ(WriteSettingValue(file, c.key, c.value, report), SettingsWrite::Written);
    EXPECT_EQ(Slurp(file), c.after);
    // The backup holds exactly the old bytes, and the temporary file is gone after the swap.
    EXPECT_EQ(Slurp(dir / "Vsm.ini.bak"), c.before);
    EXPECT_FALSE(fs::exists(dir / "Vsm.ini.tmp"));
    EXPECT_THAT(recorder.Lines(), IsEmpty());

    // What was written reads back under the name it was written with.
    SettingsList list;
    LoadSettingsFile(file, list, report);
    std::string read;
    ReadSettingString(list, c.key, read);
    // Reading back drops the " ;" comment, so "1 ; 0-emu 1-Am2 -- modified x" reads as "1".
    EXPECT_EQ(read, std::string(c.value).substr(0, std::string(c.value).find(" ;")));
}

// A replaced line becomes KEY=value, using the caller's spelling of the key. Keys that appear only
// in comments do not match. A new top-level key goes just above the first header. A new section
// key goes after that section's last key and before its blank lines. A missing section is appended
// at the end, and LF endings become CRLF.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsWriteValue,
    ::testing::Values(
        WriteCase{"ReplacesOnlyThatLine",
                  "; VSM .INI file\r\n\r\nMOMENT UNITS=0 ; 0-emu 1-Am2\r\nVSM CAN = 8\r\n",
                  "MOMENT UNITS", "1 ; 0-emu 1-Am2 -- modified x",
                  "; VSM .INI file\r\n\r\nMOMENT UNITS=1 ; 0-emu 1-Am2 -- modified x\r\n"
                  "VSM CAN = 8\r\n"},
        WriteCase{"WholeNameNotContainment", "COIL SERIAL NUMBER=9\r\nCOIL SERIAL=xxx\r\n",
                  "COIL SERIAL", "123", "COIL SERIAL NUMBER=9\r\nCOIL SERIAL=123\r\n"},
        WriteCase{"NameInOtherCase", "Motor CAN      = 10  ; CAN I/O address\r\n", "MOTOR CAN",
                  "11", "MOTOR CAN=11\r\n"},
        WriteCase{"KeyOnlyInCommentIsAppended", ";COIL SERIAL=old\r\nA=1\r\n", "COIL SERIAL", "42",
                  ";COIL SERIAL=old\r\nA=1\r\nCOIL SERIAL=42\r\n"},
        WriteCase{"FirstOfDuplicates", "K=1\r\nK=2\r\n", "K", "3", "K=3\r\nK=2\r\n"},
        WriteCase{"TopKeyGoesAboveSections", "A=1\r\n[SEC]\r\nB=2\r\n", "NEW", "5",
                  "A=1\r\nNEW=5\r\n[SEC]\r\nB=2\r\n"},
        WriteCase{"SectionKeyNotTakenForTopKey", "[SEC]\r\nK=1\r\n", "K", "2",
                  "K=2\r\n[SEC]\r\nK=1\r\n"},
        WriteCase{"SectionKeyReplaced", "K=0\r\n[SEC]\r\nK=1\r\n[OTHER]\r\nK=9\r\n", "sec:K", "2",
                  "K=0\r\n[SEC]\r\nK=2\r\n[OTHER]\r\nK=9\r\n"},
        WriteCase{"SectionKeyAddedToItsSection", "[SEC]\r\nA=1\r\n\r\n[OTHER]\r\nB=2\r\n",
                  "SEC:NEW", "3", "[SEC]\r\nA=1\r\nNEW=3\r\n\r\n[OTHER]\r\nB=2\r\n"},
        WriteCase{"NewSection", "A=1\r\n", "SEC:NEW", "3", "A=1\r\n[SEC]\r\nNEW=3\r\n"},
        WriteCase{"LfFileBecomesCrLf", "A=1\nB=2\n", "B", "3", "A=1\r\nB=3\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, WriteSettingValue_CrLfFileKeepsEveryOtherByte) {
    const fs::path file = dir / "Vsm.ini";
    // The file mixes comments, a tab-indented comment, a blank-only line and aligned "key = value"
    // spacing. Every byte outside the one rewritten line must survive.
    const std::string before =
        "; VSM .INI file\r\n; ====================\r\n\r\nMOMENT UNITS=0 ; 0-emu 1-Am2\r\n"
        "\r\n\t; I/O config  \r\nVSM CAN        =  8  ; CAN I/O address\r\n"
        "LABEL=Moment [emu]\r\n   \r\nUSE PDOs = 0 ; performance\r\n";
    Write(file, before);
    ASSERT_EQ(WriteSettingValue(file, "VSM CAN", "9", report), SettingsWrite::Written);
    std::string expected = before;
    const std::string old = "VSM CAN        =  8  ; CAN I/O address";
    expected.replace(expected.find(old), old.size(), "VSM CAN=9");
    EXPECT_EQ(Slurp(file), expected);
}

TEST_F(ConfigTest, WriteSettingValue_MissingFileIsCreated) {
    const fs::path file = dir / "Vsm.ini";
    EXPECT_EQ(WriteSettingValue(file, "MOMENT UNITS", "1", report), SettingsWrite::Written);
    // A missing file is created holding just the one CRLF-terminated line, with no backup made.
    EXPECT_EQ(Slurp(file), "MOMENT UNITS=1\r\n");
    EXPECT_FALSE(fs::exists(dir / "Vsm.ini.bak"));
}

TEST_F(ConfigTest, WriteSettingValue_NoPath) {
    EXPECT_EQ(WriteSettingValue("", "K", "1", report), SettingsWrite::NoPath);
}

TEST_F(ConfigTest, WriteSettingValue_FailedWriteLeavesOldFileAndReports) {
    const fs::path file = dir / "Vsm.ini";
    const std::string before = "A=1\r\nB=2\r\n";
    Write(file, before);
    // A directory at the temporary path makes writing the new file fail.
    fs::create_directories(dir / "Vsm.ini.tmp");  // the new file cannot be written
    EXPECT_EQ(WriteSettingValue(file, "B", "3", report), SettingsWrite::Failed);
    // The original is left untouched, and one warning names the key.
    EXPECT_EQ(Slurp(file), before);
    ASSERT_EQ(recorder.Lines().size(), 1u);
    EXPECT_EQ(recorder.Lines()[0].level, StatusLevel::Warning);
    EXPECT_THAT(recorder.Lines()[0].text, ::testing::StartsWith("Unable to write B to "));
}

TEST_F(ConfigTest, WriteSettingValue_NoBackupNoWrite) {
    const fs::path file = dir / "Vsm.ini";
    const std::string before = "A=1\r\n";
    Write(file, before);
    // A non-empty directory at the backup path means the backup cannot be made. The write is
    // refused before any temporary file exists.
    fs::create_directories(dir / "Vsm.ini.bak" / "blocked");
    EXPECT_EQ(WriteSettingValue(file, "A", "2", report), SettingsWrite::Failed);
    EXPECT_EQ(Slurp(file), before);
    EXPECT_FALSE(fs::exists(dir / "Vsm.ini.tmp"));
    EXPECT_EQ(recorder.Lines().size(), 1u);
}

TEST_F(ConfigTest, WriteSettingValue_RefusesTextThatWouldNotReadBack) {
    const fs::path file = dir / "Vsm.ini";
    const std::string before = "A=1\r\n";
    Write(file, before);
    // Each pair would not read back as written: the value carries a line break that would add a
    // key, or the key contains '=', '[' and ']', or ';', or is empty.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"A", "1\r\nFORCE ON=VSM"}, {"A=B", "1"}, {"", "1"}, {"A[1]", "1"}, {"A;", "1"}}) {
        EXPECT_EQ(WriteSettingValue(file, key, value, report), SettingsWrite::Failed) << key;
        EXPECT_EQ(Slurp(file), before) << key;
    }
    // Each of the five refusals gives its own status line.
    EXPECT_EQ(recorder.Lines().size(), 5u);
}

}  // namespace
}  // namespace vsm::test
