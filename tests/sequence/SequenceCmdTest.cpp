/*
 * Tests the sequence command classes. CreateSeqCmd maps kind numbers 1 to 7 and keywords to
 * classes, and each class takes its starting values from SequenceDefaults. GetFileString writes a
 * command as a line, ParseCommandString reads the parameters back, and GetEditorString gives the
 * description; copying goes through the copying constructors and CopyCmd. Most tests write a line
 * from Sample, parse it into a command made from different defaults and compare lines, so any
 * field left unread would show. Parsing answers 0 for complete text and 1 when the text runs short
 * or a value cannot be read. It throws SeqCmdError for a malformed A/C or V/M item.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "sequence/CommentCmd.h"
#include "sequence/DatafileCmd.h"
#include "sequence/ForcCmd.h"
#include "sequence/HysteresisFieldCmd.h"
#include "sequence/HysteresisTemprCmd.h"
#include "sequence/LocateCmd.h"
#include "sequence/MeasureCmd.h"
#include "sequence/SeqCmdFactory.h"

namespace vsm {
namespace {

using ::testing::HasSubstr;

// The using-declaration makes Platform name the enum inside this function, whose own name would
// otherwise hide it; Platform(1) is the platform the expected default lines are written for.
SequenceDefaults Platform(int kind) {
    using vsm::Platform;
    SequenceDefaults d;
    d.PlatformKind = static_cast<Platform>(kind);
    return d;
}

// Defaults that differ from the usual ones in every value a command takes from them.
SequenceDefaults Unusual() {
    SequenceDefaults d;
    d.PlatformKind = Platform::Benchex;
    d.DefaultAmplitude = 3;
    d.DefaultFrequency = 55;
    d.DefaultDeltaTime = 5;
    d.DefaultDeltaTemperature = 6;
    d.DefaultDeltaField = 7;
    return d;
}

// The line text the host passes on: the line without its keyword and the blank after it.
std::string_view Params(const std::string& line) {
    // Every keyword is five letters, so dropping six characters leaves just the parameters: VSMLS
    // 1 2 gives 1 2.
    return std::string_view(line).substr(6);
}

// Builds a Cmd from the defaults, lets edit change its fields and hands it back through the base
// pointer the tests compare with.
template <class Cmd>
std::unique_ptr<TSequenceCmd> Make(const std::function<void(Cmd&)>& edit,
                                   const SequenceDefaults& d = Platform(1)) {
    auto cmd = std::make_unique<Cmd>(d);
    edit(*cmd);
    return cmd;
}

// The name holds a blank and a comma, so the line must quote it and the V/M reader must keep
// everything after the flags as one name.
const char kMap[] = "maps/my map,1.dat";

// One command of each kind with every line field away from its default.
std::unique_ptr<TSequenceCmd> Sample(SeqCmdKind kind) {
    // Shared by the measure and both hysteresis samples, which derive from TMeasureCmd; values
    // such as 1.25e-7, 1e20 and the twelve-digit Duration check exponent and long fixed forms in
    // the written line.
    const auto measure = [](TMeasureCmd& c) {
        c.MeasureCount = 3;
        c.DataFlags = 7;
        c.FilterCode = 2;
        c.MeasureType = 1;
        c.StartStop = 0;
        c.Amplitude = 1.25e-7;
        c.Frequency = 82.5;
        c.Duration = 123456789012;
        c.Interval = 0.00001;
        c.AutorangeMode = 0;
        c.FixedGain = 2;
        c.AutoCenter = 1;
        c.DeltaTime = 2.5;
        c.DeltaTemperature = -0.5;
        c.DeltaField = 1e20;
        c.VmapFlags = 3;
        c.VmapFile = kMap;
        c.TestModeData = "SCANF,10,80,5,1";
    };
    switch (kind) {
        case SeqCmdKind::Measure:
            return Make<TMeasureCmd>(measure);
        case SeqCmdKind::HysteresisField:
            // [&] captures the measure lambda, so the hysteresis sample starts from the same
            // measurement fields before setting its own.
            return Make<THysteresisFieldCmd>([&](THysteresisFieldCmd& c) {
                measure(c);
                c.HysStart = 2;
                c.HysEnd = 5;
                c.HysHMin = -1234.5678;
                c.HysHo = 12;
                c.HysHMax = 30000;
                c.SweepRate = 15;
                c.CountChecked = 0;
                c.FieldCount = 30;
                c.FieldIncrement = 75;
                c.FieldApproach = 1;
                c.StepMode = 1;
                c.EndMode = 1;
                c.WaitTime = 4;
                c.Repetitions = 3;
                c.KeepIndex = 2;
            });
        case SeqCmdKind::HysteresisTempr:
            return Make<THysteresisTemprCmd>([&](THysteresisTemprCmd& c) {
                measure(c);
                c.StartTempr = 10;
                c.EndTempr = 350.25;
                c.SweepRate = 0.5;
                c.CountChecked = 0;
                c.TemprCount = 40;
                c.TemprIncrement = 2.5;
                c.TemprApproach = 1;
                c.StepMode = 1;
                c.WaitTime = 30;
                c.Repetitions = 2;
                c.KeepIndex = 3;
            });
        case SeqCmdKind::Forc:
            return Make<TForcCmd>([](TForcCmd& c) {
                c.MeasureType = 1;
                c.Amplitude = 1.5;
                c.Frequency = 82.5;
                c.Duration = 0.25;
                c.AutorangeMode = 0;
                c.FixedGain = 3;
                c.MeasureCount = 120;
                c.StepSize = 12.5;
                c.Hsat = 20000;
                c.SweepRate = 35;
                c.HcMax = 800;
                c.HcMin = 5;
                c.HbMax = 600;
                c.HbMin = -700;
                c.LimitRangeMode = 0;
                c.SmoothingFactor = 5;
                c.WaitTime = 1.5;
                c.Hcal = 1800;
                c.HcalChecked = 1;
                c.VmapFlags = 5;
                c.VmapFile = kMap;
            });
        case SeqCmdKind::Locate:
            return Make<TLocateCmd>([](TLocateCmd& c) {
                c.MeasureType = 3;
                c.Location = -12.75;
                c.AutoCenter = 1;
                c.DeltaTime = 2.5;
                c.DeltaTemperature = 0.5;
                c.DeltaField = 100;
            });
        case SeqCmdKind::Datafile:
            return Make<TDatafileCmd>([](TDatafileCmd& c) {
                c.Datafile = "/data/run 1.dat";
                c.UseRawdata = 1;
                c.FileAction = 1;
                c.FileTitle = "Sample A, 300 K";
            });
        case SeqCmdKind::Comment:
            return Make<TCommentCmd>([](TCommentCmd& c) { c.Comment = "Hello, world"; });
    }
    // Only reached for a kind the switch does not list.
    return nullptr;
}

// All seven kinds, in an order unlike their numbers, used by the copy tests.
const std::vector<SeqCmdKind> kAllKinds = {
    SeqCmdKind::Measure, SeqCmdKind::Datafile,        SeqCmdKind::Comment,
    SeqCmdKind::Locate,  SeqCmdKind::HysteresisField, SeqCmdKind::HysteresisTempr,
    SeqCmdKind::Forc};

// ---------------------------------------------------------------------------------------------
// Kinds and keywords

TEST(SeqCmdKind, KeywordsAndNumbersMatchTheRegisteredKinds) {
    const std::vector<std::string> keywords = {"VSMCO", "VSMDF", "VSMCM", "VSMLS",
                                               "VSMMH", "VSMMT", "VSMFR"};
    for (int k = 1; k <= 7; ++k) {
        const auto kind = SeqCmdKindFromInt(k);
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(SeqCmdKeyword(*kind), keywords[k - 1]);
        EXPECT_EQ(SeqCmdKindFromKeyword(keywords[k - 1]), kind);
        // CreateSeqCmd also takes a kind number, giving nullptr for numbers outside 1 to 7, as
        // checked below.
        const auto cmd = CreateSeqCmd(k, Platform(1));
        ASSERT_NE(cmd, nullptr);
        EXPECT_EQ(cmd->Kind(), *kind);
        // Each line starts with the keyword and one blank, which Params relies on.
        EXPECT_TRUE(cmd->GetFileString().starts_with(keywords[k - 1] + " "));
    }
    for (int k : {0, 8, -1}) {
        EXPECT_FALSE(SeqCmdKindFromInt(k).has_value());
        EXPECT_EQ(CreateSeqCmd(k, Platform(1)), nullptr);
    }
    // Keyword lookup is case-sensitive, so lowercase vsmco is rejected.
    EXPECT_FALSE(SeqCmdKindFromKeyword("vsmco").has_value());
    EXPECT_FALSE(SeqCmdKindFromKeyword("VSMXX").has_value());
}

// ---------------------------------------------------------------------------------------------
// Defaults

TEST(SeqCmdDefaults, LineEditorTextHandleAndReadBackOfEveryKind) {
    // handle is the tessalyHandle a fresh command carries, the same fixed values the dialog
    // commands have in CommandList; readBack is what parsing the command's own line answers.
    struct Case {
        SeqCmdKind kind;
        SequenceDefaults defaults;
        std::int32_t handle;
        std::string line;
        std::string editor;
        int readBack;
    };
    // Default measure and sweep lines end after the V/M item with no test-mode text, so reading
    // them back answers 1, yet every written field is set, as the line compare afterwards shows.
    const std::vector<Case> cases = {
        {SeqCmdKind::Measure, Platform(1), -1,
         R"(VSMCO 1 2129927 0 0 0 2 40 1 0 2 0 "A/C,1,10,10,0" "V/M,0," )",
         "VSM Measure for 1 sec at 2 mm 40 Hz  every 0 sec AutoCenter 10 10 0", 1},
        {SeqCmdKind::Datafile, Platform(1), -3, R"(VSMDF "" 0 0 "")", R"(New Datafile "")", 0},
        {SeqCmdKind::Comment, Platform(1), -5, R"(VSMCM "")", "VSM Comment: ", 0},
        {SeqCmdKind::Locate, Platform(1), -7, "VSMLS 0 0 0 0 0 0", "", 0},
        {SeqCmdKind::HysteresisField, Platform(1), -1,
         R"(VSMMH 1 2129927 0 0 0 2 40 1 0 2 0 1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 0 )"
         R"("A/C,1,10,10,0" "V/M,0," )",
         "VSM Moment vs Field 5 Quadrants -5000 Oe to 5000 Oe Sweep Continuous  AutoCenter ON", 1},
        {SeqCmdKind::HysteresisTempr, Platform(1), -1,
         R"(VSMMT 1 2129927 0 0 0 2 40 1 0 2 0 300 1.9 1 1 25 50 0 2 0 1 0 )"
         R"("A/C,1,10,10,0" "V/M,0," )",
         "VSM Moment vs Temperature  300K to 1.9K Sweep Continuous  AutoCenter ON", 1},
        {SeqCmdKind::Forc, Platform(1), -1,
         R"(VSMFR 0 2 40 0.2 2 0 "FRC,69,50,15000,20,1000,0,1000,-1000,1,3,0,2200,0" "V/M,0,")",
         "FORC Acquisition count 69, 0.2 sec averaging, 50 Oe spacing at 20 Oe/s", 0},
        // What the platform, the calibration and the settings change.
        {SeqCmdKind::Measure, Unusual(), -1,
         R"(VSMCO 1 2097152 0 0 0 3 55 1 0 2 0 "A/C,1,5,6,7" "V/M,0," )",
         "VSM Measure for 1 sec at 3 mm 55 Hz  every 0 sec AutoCenter 5 6 7", 1},
        {SeqCmdKind::HysteresisTempr, Unusual(), -1,
         R"(VSMMT 1 2097152 0 0 0 3 55 1 0 2 0 300 50 1 1 25 50 0 2 0 1 0 )"
         R"("A/C,1,5,6,7" "V/M,0," )",
         "VSM Moment vs Temperature  300K to 50K Sweep Continuous  AutoCenter ON", 1},
        {SeqCmdKind::HysteresisTempr, Platform(3), -1,
         R"(VSMMT 1 2097152 0 0 0 2 40 1 0 2 0 300 1.9 1 1 25 50 0 2 0 1 0 )"
         R"("A/C,1,10,10,0" "V/M,0," )",
         "VSM Moment vs Temperature  300K to 1.9K Sweep Continuous  AutoCenter ON", 1},
        {SeqCmdKind::Forc, Unusual(), -1,
         R"(VSMFR 0 3 55 0.2 2 0 "FRC,69,50,15000,20,1000,0,1000,-1000,1,3,0,2200,0" "V/M,0,")",
         "FORC Acquisition count 69, 0.2 sec averaging, 50 Oe spacing at 20 Oe/s", 0},
    };
    // Under Unusual the amplitude 3, frequency 55 and A/C numbers 5, 6, 7 come from the
    // calibration. DataFlags is 2097152 there and under Platform(3), but 2129927 under
    // Platform(1). The lowest temperature reads 50 under Unusual and 1.9 under the other two, and
    // FORC takes amplitude and frequency but writes no A/C item.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto cmd = CreateSeqCmd(c.kind, c.defaults);
        ASSERT_NE(cmd, nullptr);
        EXPECT_EQ(cmd->tessalyHandle, c.handle);
        EXPECT_EQ(cmd->GetFileString(), c.line);
        EXPECT_EQ(cmd->GetEditorString(c.defaults), c.editor);

        // Reading the line back into a command made from other defaults sets every field.
        const auto other = CreateSeqCmd(
            c.kind,
            c.defaults.DefaultFrequency == Unusual().DefaultFrequency ? Platform(1) : Unusual());
        EXPECT_EQ(other->ParseCommandString(Params(c.line)), c.readBack);
        EXPECT_EQ(other->GetFileString(), c.line);
    }
}

// Values taken at construction beyond what the lines show: Interactive, map name, test data and
// the field sweep's scratch values start empty or zero. The temperature command's two end fields
// match its start 300 and Unusual's end 50, and FORC takes AutoCenter 1 and DeltaTime 5 from the
// defaults.
TEST(SeqCmdDefaults, FieldsThatNoLineCarries) {
    const auto d = Unusual();
    TMeasureCmd measure(d);
    EXPECT_EQ(measure.Interactive, 0);
    EXPECT_EQ(measure.VmapFile, "");
    EXPECT_EQ(measure.TestModeData, "");

    THysteresisFieldCmd field(d);
    EXPECT_EQ(field.HysQuadCount, 0);
    EXPECT_FALSE(field.HysTimedContraint);
    EXPECT_EQ(field.KeepRatio, 0);
    EXPECT_EQ(field.HysEndFieldN, 0);
    EXPECT_THAT(field.HysEndFields, ::testing::Each(0.0));
    EXPECT_EQ(field.HysHoIx(), 0);

    THysteresisTemprCmd tempr(d);
    EXPECT_FALSE(tempr.HysTimedContraint);
    EXPECT_EQ(tempr.KeepRatio, 0);
    EXPECT_EQ(tempr.HysEndFieldN, 2);
    EXPECT_EQ(tempr.HysEndFields[0], 300);
    EXPECT_EQ(tempr.HysEndFields[1], 50);
    EXPECT_EQ(tempr.HysEndFields[2], 0);

    TForcCmd forc(d);
    EXPECT_EQ(forc.ForcFileName, "");
    EXPECT_EQ(forc.AutoCenter, 1);
    EXPECT_EQ(forc.DeltaTime, 5);

    TLocateCmd locate(d);
    EXPECT_EQ(locate.Amplitude, 3);
    EXPECT_EQ(locate.Frequency, 55);
    // Locate takes DataFlags 2097152, MeasureCount 1 and the default amplitude and frequency,
    // though its line carries none of them.
    EXPECT_EQ(locate.DataFlags, 2097152);
    EXPECT_EQ(locate.MeasureCount, 1);

    TDatafileCmd datafile(d);
    TCommentCmd comment(d);
    for (const TSequenceCmd* cmd : {static_cast<const TSequenceCmd*>(&datafile),
                                    static_cast<const TSequenceCmd*>(&comment)}) {
        // Data file and comment commands leave the shared DataFlags and MeasureCount at 0.
        EXPECT_EQ(cmd->DataFlags, 0);
        EXPECT_EQ(cmd->MeasureCount, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Lines: round trip

TEST(SeqCmdLine, EveryKindReadsItsOwnLineBack) {
    struct Case {
        SeqCmdKind kind;
        std::string line;
        int readBack;
    };
    // Sample's lines, each with its last field present: measurement lines end with the unquoted
    // test-mode text, so reading back answers 0.
    const std::vector<Case> cases = {
        {SeqCmdKind::Measure,
         R"(VSMCO 3 7 2 1 0 1.25E-7 82.5 123456789012 0.00001 0 2 "A/C,1,2.5,-0.5,1E20" )"
         R"("V/M,3,maps/my map,1.dat" SCANF,10,80,5,1)",
         0},
        {SeqCmdKind::HysteresisField,
         R"(VSMMH 3 7 2 1 0 1.25E-7 82.5 123456789012 0.00001 0 2 2 5 -1234.5678 12 30000 15 0 30 )"
         R"(75 1 1 1 4 3 2 "A/C,1,2.5,-0.5,1E20" "V/M,3,maps/my map,1.dat" SCANF,10,80,5,1)",
         0},
        {SeqCmdKind::HysteresisTempr,
         R"(VSMMT 3 7 2 1 0 1.25E-7 82.5 123456789012 0.00001 0 2 10 350.25 0.5 0 40 2.5 1 1 30 )"
         R"(2 3 "A/C,1,2.5,-0.5,1E20" "V/M,3,maps/my map,1.dat" SCANF,10,80,5,1)",
         0},
        {SeqCmdKind::Forc,
         R"(VSMFR 1 1.5 82.5 0.25 0 3 "FRC,120,12.5,20000,35,800,5,600,-700,0,5,1.5,1800,1" )"
         R"("V/M,5,maps/my map,1.dat")",
         0},
        {SeqCmdKind::Locate, "VSMLS 3 -12.75 1 2.5 0.5 100", 0},
        {SeqCmdKind::Datafile, R"(VSMDF "/data/run 1.dat" 1 1 "Sample A, 300 K")", 0},
        {SeqCmdKind::Comment, R"(VSMCM "Hello, world")", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto sample = Sample(c.kind);
        EXPECT_EQ(sample->GetFileString(), c.line);
        // Parsed into a command made from Unusual, so every field must come from the line; the
        // editor texts must then agree too.
        const auto back = CreateSeqCmd(c.kind, Unusual());
        EXPECT_EQ(back->ParseCommandString(Params(c.line)), c.readBack);
        EXPECT_EQ(back->GetFileString(), c.line);
        EXPECT_EQ(back->GetEditorString(Platform(1)), sample->GetEditorString(Platform(1)));
    }
}

TEST(SeqCmdLine, FifteenSignificantDigitsAreWrittenAndReadBack) {
    TLocateCmd locate(Platform(1));
    locate.MeasureType = 4;
    // 1/3 has more digits than 15 significant ones, so it writes as 0.333333333333333 and reads
    // back as that rounded value, not as 1/3.
    locate.Location = 1.0 / 3.0;
    // 0.1 + 0.2 is a hair above 0.3 as a double; 15 significant digits write 0.3, and the
    // read-back equals the literal 0.3.
    locate.AutoCenter = 0.1 + 0.2;
    locate.DeltaTime = 123456789012345.0;
    locate.DeltaTemperature = 1e15;
    // 1e15 and 0.0000099999 come out in exponent form, as 1E15 and 9.9999E-6, while
    // 123456789012345 is written in full.
    locate.DeltaField = 0.0000099999;
    const std::string line = locate.GetFileString();
    EXPECT_EQ(line, "VSMLS 4 0.333333333333333 0.3 123456789012345 1E15 9.9999E-6");
    TLocateCmd back(Platform(1));
    EXPECT_EQ(back.ParseCommandString(Params(line)), 0);
    EXPECT_EQ(back.Location, 0.333333333333333);
    EXPECT_EQ(back.AutoCenter, 0.3);
    EXPECT_EQ(back.DeltaTime, 123456789012345.0);
    EXPECT_EQ(back.DeltaTemperature, 1e15);
    EXPECT_EQ(back.DeltaField, 0.0000099999);
}

// A process whose global locale writes a decimal comma still writes and reads ".".
TEST(SeqCmdLine, NumbersUseAPointWhateverTheLocale) {
    // A numpunct facet whose decimal point is a comma; the locale takes ownership of the new
    // facet.
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // std::locale::global returns the locale it replaces, which is put back right after the calls
    // that need the comma locale, so later tests run under the old one.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    TLocateCmd locate(Platform(1));
    locate.Location = 2.5;
    const std::string line = locate.GetFileString();
    TLocateCmd back(Platform(1));
    // Parsing happens while the comma locale is global, yet 12.25 is still read with its point.
    const int result = back.ParseCommandString("3 12.25 0 0 0 0");
    std::locale::global(previous);

    EXPECT_EQ(line, "VSMLS 0 2.5 0 0 0 0");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(back.Location, 12.25);
    // 12,25 is not a number in a line, so reading stops at it and answers 1.
    EXPECT_EQ(back.ParseCommandString("3 12,25 0 0 0 0"), 1);
}

// ---------------------------------------------------------------------------------------------
// Lines: incomplete and unusual text

TEST(SeqCmdParse, IncompleteTextKeepsWhatWasReadAndAnswersOne) {
    struct Case {
        SeqCmdKind kind;
        std::string text;
        int result;
        std::string line;  // the command's line afterwards; it started with the defaults
    };
    // The default A/C and V/M items and the blank left by empty test-mode text, as a fresh
    // Platform(1) command writes them.
    const std::string dflt = R"("A/C,1,10,10,0" "V/M,0," )";
    // The eleven numbers each measurement line starts with, in the order MeasureCount, DataFlags,
    // FilterCode, MeasureType, StartStop, Amplitude, Frequency, Duration, Interval, AutorangeMode,
    // FixedGain, as Sample's line shows.
    const std::string head = "1 2 3 0 0 2 40 1 0 2 0 ";
    const std::string co = "VSMCO " + head;
    // Fields read before a short end or a bad number keep their new values, and later ones keep
    // the defaults. A fraction read as an integer truncates toward zero, and 3E9 as the first
    // integer is out of range, so nothing changes. A measurement line with no A/C item gets A/C
    // 0,0,0,0. The a/c prefix matches in any case but v/m does not. A token that is no item, such
    // as x or a bare A/C, becomes the test-mode text.
    const std::vector<Case> cases = {
        // Locate: five of six numbers, a bad number, a truncated kind, nothing, extra text.
        {SeqCmdKind::Locate, "1 2 3 4 5", 1, "VSMLS 1 2 3 4 5 0"},
        {SeqCmdKind::Locate, "1 x 3 4 5 6", 1, "VSMLS 1 0 0 0 0 0"},
        {SeqCmdKind::Locate, "2.7 1 0 0 0 0", 0, "VSMLS 2 1 0 0 0 0"},
        {SeqCmdKind::Locate, "-2.7 1 0 0 0 0", 0, "VSMLS -2 1 0 0 0 0"},
        {SeqCmdKind::Locate, "", 1, "VSMLS 0 0 0 0 0 0"},
        {SeqCmdKind::Locate, "1 2 3 4 5 6 extra", 0, "VSMLS 1 2 3 4 5 6"},
        // Measurement lines.
        {SeqCmdKind::Measure, "5 6 7 1", 1, "VSMCO 5 6 7 1 0 2 40 1 0 2 0 " + dflt},
        {SeqCmdKind::Measure, "3E9 6 7 1", 1, "VSMCO 1 2129927 0 0 0 2 40 1 0 2 0 " + dflt},
        {SeqCmdKind::Measure, head, 1, co + R"("A/C,0,0,0,0" "V/M,0," )"},
        {SeqCmdKind::Measure, head + "x", 0, co + R"("A/C,0,0,0,0" "V/M,0," x)"},
        {SeqCmdKind::Measure, head + R"("A/C,1,5,6,7" "V/M,3,m.map" x)", 0,
         co + R"("A/C,1,5,6,7" "V/M,3,m.map" x)"},
        {SeqCmdKind::Measure, head + R"("a/c,1,5,6,7" x)", 0, co + R"("A/C,1,5,6,7" "V/M,0," x)"},
        {SeqCmdKind::Measure, head + R"("A/C,1,5,6,7,99" "V/M,0,")", 1,
         co + R"("A/C,1,5,6,7" "V/M,0," )"},
        {SeqCmdKind::Measure, head + R"("A/C" x)", 0, co + R"("A/C,0,0,0,0" "V/M,0," A/C)"},
        {SeqCmdKind::Measure, head + R"("V/M,3,a,b.map" t)", 0,
         co + R"("A/C,0,0,0,0" "V/M,3,a,b.map" t)"},
        {SeqCmdKind::Measure, head + R"("A/C,1,5,6,7" "v/m,3,x" t)", 0,
         co + R"("A/C,1,5,6,7" "V/M,0," v/m,3,x)"},
        {SeqCmdKind::HysteresisField, head + "1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1", 1,
         "VSMMH " + head + "1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 0 " + dflt},
        {SeqCmdKind::HysteresisTempr, head + "20 30 1 1 25 50 0 x 0 1 0", 1,
         "VSMMT " + head + "20 30 1 1 25 50 0 2 0 1 0 " + dflt},
        // FORC: the FRC item needs exactly 14 items; a bad one stops the reading there.
        {SeqCmdKind::Forc, R"(1 1.5 82 0.5 0 3 "FRC,70,10,1,2,3,4,5,6,1,2,3,4" "V/M,1,m")", 1,
         R"(VSMFR 1 1.5 82 0.5 0 3 "FRC,69,50,15000,20,1000,0,1000,-1000,1,3,0,2200,0" "V/M,0,")"},
        {SeqCmdKind::Forc, R"(0 2 40 0.2 2 0 "FRC,70,10,1,2,3,4,5,6,1,2,3,4,1,0" "V/M,1,m")", 1,
         R"(VSMFR 0 2 40 0.2 2 0 "FRC,69,50,15000,20,1000,0,1000,-1000,1,3,0,2200,0" "V/M,0,")"},
        {SeqCmdKind::Forc, R"(0 2 40 0.2 2 0 "FRC,70,10,16000,25,x,4,5,6,1,2,3,4,1" "V/M,1,m")", 1,
         R"(VSMFR 0 2 40 0.2 2 0 "FRC,70,10,16000,25,1000,0,1000,-1000,1,3,0,2200,0" "V/M,0,")"},
        {SeqCmdKind::Forc, R"(0 2 40 0.2 2 0 "FRC,70,10,1,2,3,4,5,6,1.9,2,3,4,1")", 1,
         R"(VSMFR 0 2 40 0.2 2 0 "FRC,70,10,1,2,3,4,5,6,1,2,3,4,1" "V/M,0,")"},
        {SeqCmdKind::Forc, R"(0 2 40 0.2 2 0 "FRC,70,10,1,2,3,4,5,6,1,2,3,4,1" "V/M,9,m")", 0,
         R"(VSMFR 0 2 40 0.2 2 0 "FRC,70,10,1,2,3,4,5,6,1,2,3,4,1" "V/M,9,m")"},
        {SeqCmdKind::Forc, R"(0 2 40 0.2 2 0 "V/M,4,f")", 0,
         R"(VSMFR 0 2 40 0.2 2 0 "FRC,69,50,15000,20,1000,0,1000,-1000,1,3,0,2200,0" "V/M,4,f")"},
        {SeqCmdKind::Forc, "0 2 40 0.2 2", 1,
         R"(VSMFR 0 2 40 0.2 2 0 "FRC,69,50,15000,20,1000,0,1000,-1000,1,3,0,2200,0" "V/M,0,")"},
        // Data file and comment.
        {SeqCmdKind::Datafile, R"("/d/a b.dat" 1 1 "T")", 0, R"(VSMDF "/d/a b.dat" 1 1 "T")"},
        {SeqCmdKind::Datafile, R"("/d/a b.dat" 1)", 1, R"(VSMDF "/d/a b.dat" 1 0 "")"},
        {SeqCmdKind::Datafile, "plain.dat 0 1 title", 0, R"(VSMDF "plain.dat" 0 1 "title")"},
        {SeqCmdKind::Comment, R"("say "hi"")", 0, R"(VSMCM "say ")"},
        {SeqCmdKind::Comment, "hello world", 0, R"(VSMCM "hello")"},
        {SeqCmdKind::Comment, R"("")", 0, R"(VSMCM "")"},
        {SeqCmdKind::Comment, "   ", 1, R"(VSMCM "")"},
    };
    // After a rejected FRC item the V/M item is not read and stays V/M,0,, while with no FRC item
    // at all the V/M item is still read. 1.9 in an FRC integer place truncates to 1. The sweep
    // lines keep the defaults from the first missing or bad number on. A data file line also takes
    // unquoted tokens; a quoted comment ends at its first inner quote, an unquoted one is one
    // word, and blank text answers 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto cmd = CreateSeqCmd(c.kind, Platform(1));
        EXPECT_EQ(cmd->ParseCommandString(c.text), c.result);
        EXPECT_EQ(cmd->GetFileString(), c.line);
    }
}

// The comment is written between quotes with its inner quotes unchanged; reading stops at the
// first inner quote, so only the four characters before it come back, and the answer is still 0.
TEST(SeqCmdParse, ACommentWithAQuoteIsWrittenUnchangedAndReadUpToIt) {
    TCommentCmd comment(Platform(1));
    comment.Comment = R"(the "big" one)";
    const std::string line = comment.GetFileString();
    EXPECT_EQ(line, R"(VSMCM "the "big" one")");
    TCommentCmd back(Platform(1));
    EXPECT_EQ(back.ParseCommandString(Params(line)), 0);
    EXPECT_EQ(back.Comment, "the ");
}

TEST(SeqCmdParse, AForcLineClearsCenteringButKeepsTestData) {
    TForcCmd forc(Platform(1));
    forc.TestModeData = "keep";
    // A FORC line has no A/C item, so parsing sets AutoCenter and all three deltas to 0, although
    // the defaults gave AutoCenter 1 and DeltaTime 10; the test data, absent from FORC lines,
    // stays.
    EXPECT_EQ(forc.ParseCommandString(R"(0 2 40 0.2 2 0 "V/M,0,")"), 0);
    EXPECT_EQ(forc.AutoCenter, 0);
    EXPECT_EQ(forc.DeltaTime, 0);
    EXPECT_EQ(forc.DeltaTemperature, 0);
    EXPECT_EQ(forc.DeltaField, 0);
    EXPECT_EQ(forc.TestModeData, "keep");
}

// A malformed A/C or V/M item fails the whole parse; the command keeps every value it had.
TEST(SeqCmdParse, MalformedCenteringOrMapItemThrowsAndLeavesTheCommandUnchanged) {
    struct Case {
        SeqCmdKind kind;
        std::string text;
        std::string message;
    };
    // The leading 9 9 9 differ from Sample's values, so a parse that set any field before throwing
    // would change the line compared below.
    const std::string head = "9 9 9 1 0 2 40 1 0 2 0 ";
    const std::string mh = head + "1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 0 ";
    const std::string mt = head + "300 1.9 1 1 25 50 0 2 0 1 0 ";
    const std::string fr = R"(1 2 40 0.2 2 0 "FRC,70,10,1,2,3,4,5,6,1,2,3,4,1" )";
    // Failures covered: an A/C item with fewer than four numbers or with an empty or non-numeric
    // one, a V/M item without a file part, and flags that are not an integer or exceed the int32
    // range. The message names the item or quotes the bad text.
    const std::vector<Case> cases = {
        {SeqCmdKind::Measure, head + R"("A/C,1,2,3" x)", "A/C"},
        {SeqCmdKind::Measure, head + R"("A/C,1,2,x,4" x)", "'x'"},
        {SeqCmdKind::Measure, head + R"("A/C,1,,3,4" x)", "A/C"},
        {SeqCmdKind::Measure, head + R"("A/C,1,2,3,4" "V/M,5" x)", "V/M"},
        {SeqCmdKind::Measure, head + R"("A/C,1,2,3,4" "V/M,abc,f" x)", "'abc'"},
        {SeqCmdKind::Measure, head + R"("V/M,,f" x)", "V/M"},
        {SeqCmdKind::Measure, head + R"("V/M,1.5,f" x)", "'1.5'"},
        {SeqCmdKind::HysteresisField, mh + R"("A/C,1" x)", "A/C"},
        {SeqCmdKind::HysteresisTempr, mt + R"("A/C,1,2,3,4" "V/M,x,f")", "'x'"},
        {SeqCmdKind::Forc, fr + R"("V/M,x,f")", "'x'"},
        {SeqCmdKind::Forc, fr + R"("V/M,99999999999,f")", "V/M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto cmd = Sample(c.kind);
        const std::string before = cmd->GetFileString();
        try {
            cmd->ParseCommandString(c.text);
            ADD_FAILURE() << "no error";
        } catch (const SeqCmdError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        EXPECT_EQ(cmd->GetFileString(), before);
    }
}

// ---------------------------------------------------------------------------------------------
// Editor texts

TEST(SeqCmdEditor, DescriptionsOfEveryKind) {
    struct Case {
        // make builds a new command per case; showLocate sets ShowLocateDialog in the context
        // passed to GetEditorString.
        std::function<std::unique_ptr<TSequenceCmd>()> make;
        bool showLocate;
        std::string text;
    };
    using M = TMeasureCmd;
    using F = THysteresisFieldCmd;
    using T = THysteresisTemprCmd;
    using L = TLocateCmd;
    // Field sweeps with the distinct bounds HysHMin -3000, HysHo 100 and HysHMax 4000, so the text
    // shows which bound each start and end position names. Equal start and end give 0 Quadrants
    // with one value. The three- and five-quadrant cases read HysHMin to HysHMax, and start 6.9
    // with end 4 reads exactly as 4 to 6 does.
    const auto field = [](double start, double end, const std::function<void(F&)>& more = {}) {
        return [=] {
            return Make<F>([=](F& c) {
                c.HysStart = start;
                c.HysEnd = end;
                c.HysHMin = -3000;
                c.HysHo = 100;
                c.HysHMax = 4000;
                if (more) more(c);
            });
        };
    };
    // Types 1 to 5 name an action and others none. The Autocenter suffix appears when
    // ShowLocateDialog is set or AutoCenter is 1, and it reads On only for 1.
    const auto locate = [](double type, double autoCenter, double location = 0) {
        return [=] {
            return Make<L>([=](L& c) {
                c.MeasureType = type;
                c.AutoCenter = autoCenter;
                c.Location = location;
            });
        };
    };
    const std::string fieldTail = " Sweep Continuous  AutoCenter ON";
    const std::vector<Case> cases = {
        // Measure.
        {[] { return Make<M>([](M& c) { c.StartStop = 1; }); }, false, "VSM Measure Stop"},
        {[] {
             // MeasureType 1 drops the every-interval text and AutorangeMode 0 names a fixed
             // range; the fractional gain 2.96 still names a range, and AutoCenter 0 reads OFF.
             return Make<M>([](M& c) {
                 c.MeasureType = 1;
                 c.AutorangeMode = 0;
                 c.FixedGain = 2.96;
                 c.AutoCenter = 0;
             });
         },
         false, "VSM Measure for 1 sec at 2 mm 40 Hz  250\xC2\xB5V Range AutoCenter OFF"},
        {[] {
             // AutorangeMode 1 reads FullRange. AutoCenter stays 1, but with all three deltas 0 it
             // reads OFF. A map name alone brings the Mapfile text, followed by the test data.
             return Make<M>([](M& c) {
                 c.MeasureType = 2;
                 c.AutorangeMode = 1;
                 c.DeltaTime = c.DeltaTemperature = c.DeltaField = 0;
                 c.VmapFile = "m.map";
                 c.TestModeData = "SCANF,1,2,3,4";
             });
         },
         false,
         R"(VSM Measure for 1 sec at 2 mm 40 Hz  FullRange AutoCenter OFF Mapfile "m.map" )"
         "SCANF,1,2,3,4"},
        {[] {
             // MeasureType 0 keeps every 30 sec, the nonzero deltas are listed after AutoCenter,
             // and VmapFlags 2 alone brings Mapfile with an empty name.
             return Make<M>([](M& c) {
                 c.Duration = 2.5;
                 c.Interval = 30;
                 c.AutorangeMode = 0;
                 c.FixedGain = 1;
                 c.DeltaField = 50;
                 c.VmapFlags = 2;
             });
         },
         false,
         R"(VSM Measure for 2.5 sec at 2 mm 40 Hz  every 30 sec 25mV Range AutoCenter 10 10 50 )"
         R"(Mapfile "")"},
        // A gain index outside the four ranges names no range.
        {[] {
             return Make<M>([](M& c) {
                 c.MeasureType = 1;
                 c.AutorangeMode = 0;
                 c.FixedGain = 7;
             });
         },
         false, "VSM Measure for 1 sec at 2 mm 40 Hz   Range AutoCenter 10 10 0"},
        // Moment versus field: quadrant counts and ranges.
        {field(1, 2), false, "VSM Moment vs Field 1 Quadrant 100 Oe to 4000 Oe" + fieldTail},
        {field(2, 3), false, "VSM Moment vs Field 1 Quadrant 4000 Oe to 100 Oe" + fieldTail},
        {field(3, 3), false, "VSM Moment vs Field 0 Quadrants 100 Oe" + fieldTail},
        {field(4, 4), false, "VSM Moment vs Field 0 Quadrants -3000 Oe" + fieldTail},
        {field(1, 3), false, "VSM Moment vs Field 2 Quadrants 100 Oe to 4000 Oe" + fieldTail},
        {field(2, 4), false, "VSM Moment vs Field 2 Quadrants 4000 Oe to -3000 Oe" + fieldTail},
        {field(3, 5), false, "VSM Moment vs Field 2 Quadrants 100 Oe to -3000 Oe" + fieldTail},
        {field(4, 6), false, "VSM Moment vs Field 2 Quadrants -3000 Oe to 4000 Oe" + fieldTail},
        {field(6.9, 4), false, "VSM Moment vs Field 2 Quadrants -3000 Oe to 4000 Oe" + fieldTail},
        {field(1, 6), false, "VSM Moment vs Field 5 Quadrants -3000 Oe to 4000 Oe" + fieldTail},
        {field(1, 4,
               [](F& c) {
                   // StepMode 0 reads Step log(H) in place of the default sweep, and AutoCenter 0
                   // reads OFF.
                   c.StepMode = 0;
                   c.MeasureType = 5;
                   c.AutoCenter = 0;
               }),
         false, "VSM Moment vs Field 3 Quadrants -3000 Oe to 4000 Oe Step log(H)  AutoCenter OFF"},
        {field(1, 4,
               [](F& c) {
                   // MeasureType 9 leaves a blank where Continuous stood; the map name and test
                   // data follow the AutoCenter text, as in the measure texts.
                   c.MeasureType = 9;
                   c.VmapFlags = 1;
                   c.VmapFile = "f";
                   c.TestModeData = "t";
               }),
         false,
         "VSM Moment vs Field 3 Quadrants -3000 Oe to 4000 Oe Sweep   AutoCenter ON"
         R"( Mapfile "f" t)"},
        // Moment versus temperature.
        {[] {
             // StepMode 1 reads Step 1/T, the end 400.5 is written with its fraction, and zero
             // deltas read OFF.
             return Make<T>([](T& c) {
                 c.StartTempr = 10;
                 c.EndTempr = 400.5;
                 c.StepMode = 1;
                 c.MeasureType = 4;
                 c.DeltaTime = c.DeltaTemperature = c.DeltaField = 0;
             });
         },
         false, "VSM Moment vs Temperature  10K to 400.5K Step 1/T  AutoCenter OFF"},
        // Locate, with and without the control center's Locate button.
        {locate(1, 1), false, "VSM Locate by Touchdown, Autocenter On"},
        {locate(1, 2), true, "VSM Locate by Touchdown, Autocenter Off"},
        {locate(2, 0), true, "VSM Locate by Scan, Autocenter Off"},
        {locate(2, 0), false, "VSM Locate by Scan"},
        {locate(3, 0, 12.5), false, "VSM Sample Center at 12.5 cm"},
        {locate(4, 1, -3), true, "VSM Move Sample to -3 cm, Autocenter On"},
        {locate(5, 0), false, "VSM Homing Motor"},
        {locate(6, 0), true, ", Autocenter Off"},
        {locate(0, 1), false, ", Autocenter On"},
        // Data file and comment.
        {[] {
             // FileAction 0 reads New while 1 and 2 both read Append, and only UseRawdata 1 adds
             // LogRawData.
             return Make<TDatafileCmd>([](TDatafileCmd& c) {
                 c.Datafile = "/d/x.dat";
                 c.FileAction = 1;
                 c.UseRawdata = 1;
             });
         },
         false, R"(Append Datafile "/d/x.dat", LogRawData)"},
        {[] {
             return Make<TDatafileCmd>([](TDatafileCmd& c) {
                 c.Datafile = "/d/x.dat";
                 c.FileAction = 2;
                 c.UseRawdata = 2;
             });
         },
         false, R"(Append Datafile "/d/x.dat")"},
        {[] { return Make<TCommentCmd>([](TCommentCmd& c) { c.Comment = "hi there"; }); }, false,
         "VSM Comment: hi there"},
        // FORC: 3 and 5 significant digits.
        {[] {
             // Duration keeps 3 significant digits, 0.123456 giving 0.123, and StepSize keeps 5,
             // 12.345678 giving 12.346. A fixed range replaces the sweep-rate text, and the map
             // name follows.
             return Make<TForcCmd>([](TForcCmd& c) {
                 c.MeasureType = 1;
                 c.Duration = 0.123456;
                 c.StepSize = 12.345678;
                 c.AutorangeMode = 0;
                 c.FixedGain = 2.7;
                 c.VmapFile = "f";
             });
         },
         false,
         R"(FORC Acquisition count 69, 0.123 sec averaging, 12.346 Oe spacing, 2.5mV range )"
         R"(Mapfile "f")"},
        {[] {
             // Numbers too large for their digits switch to exponent form: 1234 at 3 digits gives
             // 1.23E3, and 123456 at 5 gives 1.2346E5.
             return Make<TForcCmd>([](TForcCmd& c) {
                 c.MeasureCount = 7;
                 c.Duration = 1234;
                 c.SweepRate = 123456;
                 c.AutorangeMode = 1;
             });
         },
         false, "FORC Acquisition count 7, 1.23E3 sec averaging, 50 Oe spacing at 1.2346E5 Oe/s"},
    };
    for (const auto& c : cases) {
        // Each text is made under Platform(1); only ShowLocateDialog varies.
        SequenceDefaults context = Platform(1);
        context.ShowLocateDialog = c.showLocate;
        EXPECT_EQ(c.make()->GetEditorString(context), c.text);
    }
}

// ---------------------------------------------------------------------------------------------
// Copies

TEST(SeqCmdCopy, ANewCommandCopiedFromOneOfItsKindWritesTheSameLine) {
    for (const auto kind : kAllKinds) {
        const auto source = Sample(kind);
        // A handle and Interactive set on the source show which values a copy does not take.
        source->tessalyHandle = 1234;
        if (auto* vsm = dynamic_cast<TVsmCmd*>(source.get())) vsm->Interactive = 1;
        // The copy is made from Unusual defaults, so equal lines prove every line field came from
        // the source.
        const auto copy = CreateSeqCmd(kind, Unusual(), source.get());
        SCOPED_TRACE(source->GetFileString());
        EXPECT_EQ(copy->GetFileString(), source->GetFileString());
        // The copy gets the handle any fresh command of its kind gets, not the source's 1234.
        EXPECT_EQ(copy->tessalyHandle, CreateSeqCmd(kind, Platform(1))->tessalyHandle);
        if (auto* vsm = dynamic_cast<TVsmCmd*>(copy.get())) {
            EXPECT_EQ(vsm->Interactive, 0);
        }
    }
}

TEST(SeqCmdCopy, DerivedValuesAreCopiedButRunTimeScratchIsNot) {
    THysteresisFieldCmd field(Platform(1));
    field.HysQuadCount = 4;
    field.HysTimedContraint = true;
    field.KeepRatio = 0.5;
    field.HysEndFieldN = 3;
    field.HysEndFields = {1, 2, 3, 4, 5, 6, 7, 8};
    field.SetHysHoIx(17);
    // The copying constructor takes HysQuadCount, HysTimedContraint, HysEndFieldN and
    // HysEndFields, but KeepRatio and HysHoIx restart at 0.
    const THysteresisFieldCmd fieldCopy(Unusual(), &field);
    EXPECT_EQ(fieldCopy.HysQuadCount, 4);
    EXPECT_TRUE(fieldCopy.HysTimedContraint);
    EXPECT_EQ(fieldCopy.HysEndFieldN, 3);
    EXPECT_EQ(fieldCopy.HysEndFields, field.HysEndFields);
    EXPECT_EQ(fieldCopy.KeepRatio, 0);
    EXPECT_EQ(fieldCopy.HysHoIx(), 0);

    THysteresisTemprCmd tempr(Platform(1));
    tempr.HysTimedContraint = true;
    tempr.KeepRatio = 0.25;
    tempr.HysEndFieldN = 4;
    tempr.HysEndFields = {8, 7, 6, 5, 4, 3, 2, 1};
    const THysteresisTemprCmd temprCopy(Unusual(), &tempr);
    EXPECT_TRUE(temprCopy.HysTimedContraint);
    EXPECT_EQ(temprCopy.HysEndFieldN, 4);
    EXPECT_EQ(temprCopy.HysEndFields, tempr.HysEndFields);
    EXPECT_EQ(temprCopy.KeepRatio, 0);

    TForcCmd forc(Platform(1));
    forc.ForcFileName = "run.frc";
    forc.TestModeData = "t";
    // ForcFileName is not copied, while the test data is.
    const TForcCmd forcCopy(Unusual(), &forc);
    EXPECT_EQ(forcCopy.ForcFileName, "");
    EXPECT_EQ(forcCopy.TestModeData, "t");
}

TEST(SeqCmdCopy, ASourceOfAnotherClassPassesOnOnlyWhatTheClassesShare) {
    // Locate -> measure: the vibration settings, not the centering.
    TLocateCmd locate(Platform(1));
    locate.MeasureType = 2;
    locate.Amplitude = 1.5;
    locate.Frequency = 80;
    locate.AutoCenter = 0;
    // MeasureType 2, amplitude 1.5 and frequency 80 appear in the line, while count and flags stay
    // defaults and the A/C item keeps the defaults although the locate command had AutoCenter 0.
    const TMeasureCmd measure(Platform(1), &locate);
    EXPECT_EQ(measure.GetFileString(),
              R"(VSMCO 1 2129927 0 2 0 1.5 80 1 0 2 0 "A/C,1,10,10,0" "V/M,0," )");

    // Measure -> FORC: the FORC count and averaging time stay the FORC defaults.
    const auto sample = Sample(SeqCmdKind::Measure);
    // The FORC count 69, averaging 0.2 and step 50 stay FORC defaults even though the measure
    // sample has its own count and duration; frequency, range mode and test data come across.
    const TForcCmd forc(Platform(1), sample.get());
    EXPECT_EQ(forc.MeasureCount, 69);
    EXPECT_EQ(forc.Duration, 0.2);
    EXPECT_EQ(forc.Frequency, 82.5);
    EXPECT_EQ(forc.AutorangeMode, 0);
    EXPECT_EQ(forc.TestModeData, "SCANF,10,80,5,1");
    EXPECT_EQ(forc.StepSize, 50);

    // Comment -> data file: nothing.
    TCommentCmd comment(Platform(1));
    comment.Comment = "c";
    // A comment source shares no fields with a data file, so the line equals a fresh command's.
    const TDatafileCmd datafile(Platform(1), &comment);
    EXPECT_EQ(datafile.GetFileString(), R"(VSMDF "" 0 0 "")");
}

TEST(SeqCmdCopy, CopyCmdCopiesTheLineButKeepsHandleInteractiveAndScratch) {
    for (const auto kind : {SeqCmdKind::Measure, SeqCmdKind::HysteresisField,
                            SeqCmdKind::HysteresisTempr, SeqCmdKind::Forc}) {
        const auto source = Sample(kind);
        auto target = CreateSeqCmd(kind, Unusual());
        // A dynamic_cast to a reference throws std::bad_cast if the target is not a TMeasureCmd;
        // all four kinds here derive from it.
        auto& measure = dynamic_cast<TMeasureCmd&>(*target);
        measure.tessalyHandle = 42;
        measure.Interactive = 1;
        // CopyCmd copies every line field from the source but leaves the target's handle 42 and
        // Interactive 1.
        measure.CopyCmd(dynamic_cast<const TMeasureCmd&>(*source));
        SCOPED_TRACE(source->GetFileString());
        EXPECT_EQ(measure.GetFileString(), source->GetFileString());
        EXPECT_EQ(measure.tessalyHandle, 42);
        EXPECT_EQ(measure.Interactive, 1);
    }

    THysteresisFieldCmd field(Platform(1));
    field.KeepRatio = 0.5;
    field.SetHysHoIx(3);
    // CopyCmd keeps the target's KeepRatio and HysHoIx, where the copying constructor resets them.
    field.CopyCmd(dynamic_cast<const TMeasureCmd&>(*Sample(SeqCmdKind::HysteresisField)));
    EXPECT_EQ(field.KeepRatio, 0.5);
    EXPECT_EQ(field.HysHoIx(), 3);

    TForcCmd forc(Platform(1));
    forc.ForcFileName = "keep.frc";
    forc.CopyCmd(dynamic_cast<const TMeasureCmd&>(*Sample(SeqCmdKind::Forc)));
    EXPECT_EQ(forc.ForcFileName, "keep.frc");

    // From a plain measure command a sweep command takes the shared fields only.
    THysteresisFieldCmd partial(Platform(1));
    // From a plain measure command only the shared fields come across; HysStart 1 and HysEnd 6
    // stay the sweep defaults.
    partial.CopyCmd(dynamic_cast<const TMeasureCmd&>(*Sample(SeqCmdKind::Measure)));
    EXPECT_EQ(partial.Frequency, 82.5);
    EXPECT_EQ(partial.TestModeData, "SCANF,10,80,5,1");
    EXPECT_EQ(partial.HysStart, 1);
    EXPECT_EQ(partial.HysEnd, 6);
}

}  // namespace
}  // namespace vsm
