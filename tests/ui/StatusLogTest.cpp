// The status line, the status log, the error count and the trace: levels,
// colours and their fade, the log file's rotation, the bounded trace.

#include <gtest/gtest.h>

#include <thread>

#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/StatusSink.h"
#include "tests/support/TestSupport.h"
#include "ui/ErrorCount.h"
#include "ui/StatusLine.h"
#include "ui/StatusLog.h"
#include "ui/StatusReporter.h"
#include "ui/TraceList.h"

namespace vsm::test {
namespace {

TEST(StatusLevelTest, SplitsLevelAndCount) {
    struct Case {
        int number;
        StatusLevelParts parts;
    };
    // Numbers beyond ±100 lose the hundreds and set the count flag, so 101 gives (1, true) and
    // -102 gives (-2, true). -99 is singled out as (0, false), while -1 and -2 pass through
    // unchanged.
    for (const Case c : {Case{0, {0, false}}, Case{1, {1, false}}, Case{2, {2, false}},
                         Case{-1, {-1, false}}, Case{-2, {-2, false}}, Case{101, {1, true}},
                         Case{102, {2, true}}, Case{-99, {0, false}}, Case{-102, {-2, true}}})
        EXPECT_EQ(SplitStatusLevel(c.number), c.parts) << c.number;
}

TEST(StatusLineTest, CaptionAndColourByLevel) {
    struct Case {
        int level;
        bool captionChanges;
        StatusColour colour;
    };
    // Every level except -2 replaces the caption. 1 and 101 colour it Warning, 2 and 102 Error,
    // and the rest Normal. For -2 the colour still reads Normal, although "before" was shown at
    // level 2.
    for (const Case c : {Case{0, true, StatusColour::Normal}, Case{1, true, StatusColour::Warning},
                         Case{2, true, StatusColour::Error}, Case{101, true, StatusColour::Warning},
                         Case{102, true, StatusColour::Error}, Case{-1, true, StatusColour::Normal},
                         Case{-2, false, StatusColour::Normal}}) {
        StatusLine line;
        line.Show(2, "before", 0, false);
        // While not uninstalled, `Show` returns true for each of these levels.
        ASSERT_TRUE(line.Show(c.level, "text", 10, false)) << c.level;
        EXPECT_EQ(line.Caption(), c.captionChanges ? "text" : "before") << c.level;
        EXPECT_EQ(line.Colour(), c.colour) << c.level;
    }
}

TEST(StatusLineTest, OnlyLevelMinus99PassesAfterUninstall) {
    StatusLine line;
    // After uninstall, the line rejects ordinary levels and keeps its initial "VSM Not Connected"
    // caption.
    EXPECT_FALSE(line.Show(2, "ignored", 0, true));
    EXPECT_EQ(line.Caption(), "VSM Not Connected");
    EXPECT_TRUE(line.Show(-99, "Uninstalling", 0, true));
    EXPECT_EQ(line.Caption(), "Uninstalling");
}

// The fade needs more than 120000 ms since the latest `Show`. At 121000, exactly 120000 after the
// first line, it has not faded. At 121001 only 61001 ms have passed since the newer line. At
// 180001 it fades to Normal, and the caption stays.
TEST(StatusLineTest, FadesTwoMinutesAfterTheLatestLine) {
    StatusLine line;
    line.Show(1, "warning", 1000, false);
    EXPECT_FALSE(line.Fade(1000 + 120000));
    line.Show(2, "newer", 60000, false);  // restarts the 120 s
    EXPECT_FALSE(line.Fade(1000 + 120001));
    EXPECT_EQ(line.Colour(), StatusColour::Error);
    EXPECT_TRUE(line.Fade(60000 + 120001));
    EXPECT_EQ(line.Colour(), StatusColour::Normal);
    EXPECT_EQ(line.Caption(), "newer");
}

class StatusLogTest : public ::testing::Test {
  protected:
    // Fixed time texts make every line comparable verbatim. The log holds a raw pointer to the
    // trace; `log` is declared after `trace`, so it is destroyed first and never outlives it.
    // `notice` collects the messages meant for the user.
    StatusLogTest() {
        trace = std::make_unique<TraceList>(TraceList::Inputs{
            .enabled = [this] { return tracing; }, .timeText = [] { return "12:00:00"; }});
        log = std::make_unique<StatusLog>(
            StatusLogInputs{.dateTimeText = [] { return "01/02/2027 12:00:00"; },
                            .controllerTimeText = [] { return "5.000"; },
                            .trace = trace.get(),
                            .notice = [this](const std::string& t) { notices.push_back(t); }});
    }
    std::filesystem::path dir = FreshTestDir("statuslog");
    bool tracing = false;
    std::unique_ptr<TraceList> trace;
    std::unique_ptr<StatusLog> log;
    std::vector<std::string> notices;
};

// The memo writes "date  text" with two spaces. The file writes "date controller text" ending in
// CR LF, and the trace writes "time controller  text". Negative levels reach the file and the
// trace but never the memo.
TEST_F(StatusLogTest, NegativeLevelsReachFileAndTraceButNotTheWindow) {
    log->SetFile(dir / "VsmLog.txt");
    log->TTLogMessage(0, "shown");
    log->TTLogMessage(-1, "plain");
    log->TTLogMessage(-2, "log only");
    ASSERT_EQ(log->Memo().Lines().size(), 1u);
    EXPECT_EQ(log->Memo().Lines()[0], "01/02/2027 12:00:00  shown");
    // The file is read only after `Close`.
    log->Close();
    EXPECT_EQ(ReadFileText(dir / "VsmLog.txt"),
              "01/02/2027 12:00:00 5.000 shown\r\n01/02/2027 12:00:00 5.000 plain\r\n"
              "01/02/2027 12:00:00 5.000 log only\r\n");
    EXPECT_EQ(trace->TakeWindowLines(),
              (std::vector<std::string>{"12:00:00 5.000  shown", "12:00:00 5.000  plain",
                                        "12:00:00 5.000  log only"}));
    EXPECT_FALSE(log->WindowShown());
    // Levels 0, -1 and -2 did not show the window; level 3 does.
    log->TTLogMessage(3, "loud");
    EXPECT_TRUE(log->WindowShown());
}

// Without `SetFile`, the memo still takes the line, but the trace receives nothing.
TEST_F(StatusLogTest, WithoutAPathNothingIsWrittenNorTraced) {
    log->TTLogMessage(0, "line");
    EXPECT_EQ(log->Memo().Lines().size(), 1u);
    EXPECT_TRUE(trace->TakeWindowLines().empty());
}

TEST_F(StatusLogTest, The301stLineLeaves201) {
    for (int i = 1; i <= 301; ++i) log->TTLogMessage(0, std::to_string(i));
    ASSERT_EQ(log->Memo().Lines().size(), 201u);
    EXPECT_EQ(log->Memo().Lines().front(), "01/02/2027 12:00:00  101");
}

TEST_F(StatusLogTest, ALogOver2MBIsSavedAndCutAtItsFirstOpening) {
    std::string big;
    // The loop stops once the text reaches 3145728 bytes, which is well past the 2 MB limit.
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i) big += "line " + std::to_string(i) + "\r\n";
    WriteFileText(dir / "VsmLog.txt", big);
    log->SetFile(dir / "VsmLog.txt");
    log->TTLogMessage(0, "new");
    log->Close();
    EXPECT_EQ(notices, std::vector<std::string>{"VSM Log File too large, removing excess records"});
    // The backup is a byte-for-byte copy of the file before it is cut.
    EXPECT_EQ(ReadFileText(dir / "VsmLog.txt.bak"), big);
    // The text joined by CR LF (no final line end) keeps its last 524289 characters.
    const std::string joined = big.substr(0, big.size() - 2);
    const std::string kept = joined.substr(joined.size() - 524289) + "\r\n";
    EXPECT_EQ(ReadFileText(dir / "VsmLog.txt"), kept + "01/02/2027 12:00:00 5.000 new\r\n");
}

TEST_F(StatusLogTest, ALogWhoseCopyCannotBeSavedIsKeptWhole) {
    std::string big;
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i) big += "line " + std::to_string(i) + "\r\n";
    WriteFileText(dir / "VsmLog.txt", big);
    // The directory at the `.bak` path makes the copy fail. The log is then neither cut nor
    // copied, only appended to, and the notice says so.
    std::filesystem::create_directory(dir / "VsmLog.txt.bak");  // in the copy's way
    log->SetFile(dir / "VsmLog.txt");
    log->TTLogMessage(0, "new");
    log->Close();
    EXPECT_EQ(notices, std::vector<std::string>{
                           "VSM Log File too large, but its copy could not be saved: kept whole"});
    EXPECT_EQ(ReadFileText(dir / "VsmLog.txt"), big + "01/02/2027 12:00:00 5.000 new\r\n");
}

TEST_F(StatusLogTest, ASmallLogIsAppendedTo) {
    WriteFileText(dir / "VsmLog.txt", "old\r\n");
    log->SetFile(dir / "VsmLog.txt");
    log->TTLogMessage(0, "new");
    log->Close();
    // Under the limit, no notice is raised, and the old text stays ahead of the new line.
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(ReadFileText(dir / "VsmLog.txt"), "old\r\n01/02/2027 12:00:00 5.000 new\r\n");
}

TEST_F(StatusLogTest, TraceFileIsWrittenOnlyWhileTracing) {
    trace->SetFile(dir / "VsmDebugLog.txt");
    // `Add` never writes to the file itself. "one" is queued while tracing is off, "two" waits
    // even with tracing on, and both reach the file only at `Update`.
    trace->Add("one", true);
    EXPECT_FALSE(std::filesystem::exists(dir / "VsmDebugLog.txt"));
    tracing = true;
    trace->Add("two", false);
    EXPECT_FALSE(std::filesystem::exists(dir / "VsmDebugLog.txt"));
    trace->Update();
    trace->Close();
    EXPECT_EQ(ReadFileText(dir / "VsmDebugLog.txt"), "one\r\ntwo\r\n");
}

TEST_F(StatusLogTest, TraceRingKeepsItsNewestLinesAndSaysHowManyWent) {
    TraceList small(
        TraceList::Inputs{.enabled = [this] { return tracing; }, .timeText = {}, .capacity = 3});
    small.SetFile(dir / "VsmDebugLog.txt");
    // With a capacity of 3, five adds keep 3, 4 and 5 and count 2 dropped.
    for (int i = 1; i <= 5; ++i) small.Add(std::to_string(i), false);
    EXPECT_EQ(small.Waiting(), 3u);
    EXPECT_EQ(small.Dropped(), 2u);
    // Taking the window lines does not drain the file queue, since `Update` still writes all
    // three.
    EXPECT_EQ(small.TakeWindowLines().size(), 3u);
    tracing = true;
    small.Update();
    small.Close();
    // The dropped count is written as a marker ahead of the kept lines and then reset to 0.
    EXPECT_EQ(ReadFileText(dir / "VsmDebugLog.txt"),
              "(2 earlier trace lines dropped)\r\n3\r\n4\r\n5\r\n");
    EXPECT_EQ(small.Dropped(), 0u);
}

TEST_F(StatusLogTest, AnUnopenableTraceFileKeepsTheLines) {
    tracing = true;
    trace->SetFile(dir / "missing-folder" / "VsmDebugLog.txt");
    trace->Add("kept", true);
    // When the file cannot be opened, the line stays queued instead of being lost.
    EXPECT_EQ(trace->Waiting(), 1u);
}

TEST(ErrorCountTest, CountsListsAndResets) {
    ErrorCount errors;
    // An empty error text is not counted and does not make the count visible. The count text
    // carries a trailing space.
    errors.AddError("", "12:00:00");
    EXPECT_EQ(errors.CountText(), "0 ");
    EXPECT_FALSE(errors.Visible());
    for (const char* e : {"a", "b", "c"}) errors.AddError(e, "12:00:00");
    EXPECT_EQ(errors.CountText(), "3 ");
    EXPECT_EQ(errors.Lines(), (std::vector<std::string>{"12:00:00 a", "12:00:00 b", "12:00:00 c"}));
    EXPECT_TRUE(errors.Visible());
    // `ResetCount` clears the listed lines as well as the number.
    errors.ResetCount();
    EXPECT_EQ(errors.CountText(), "0 ");
    EXPECT_TRUE(errors.Lines().empty());
}

// Lines from any thread reach the reporter on the host thread, texts by value.
class StatusReporterTest : public ::testing::Test {
  protected:
    ManualClock clock;
    MessageLoop loop{clock};
    StatusSink sink;
    StatusLine line;
    // The log gets no inputs, so its lines carry no date prefix and no file is written.
    StatusLog log{StatusLogInputs{}};
    ErrorCount errors;
    double now = 0;
    bool uninstalled = false;
    int repaints = 0;
    // Members are built in declaration order, so `line`, `log` and `errors` exist before the
    // reporter takes them, and the reporter exists before `window`.
    StatusReporter reporter{StatusReporterInputs{.line = line,
                                                 .log = log,
                                                 .errors = errors,
                                                 .nowMs = [this] { return now; },
                                                 .uninstalled = [this] { return uninstalled; },
                                                 .timeText = [] { return "h"; },
                                                 .changed = [this] { ++repaints; }}};
    StatusWindow window{loop, reporter};
};

TEST_F(StatusReporterTest, CountedLinesReachTheErrorCountThroughTheLoop) {
    window.Subscribe(sink);
    // The sink only posts to the loop; nothing changes until `ProcessMessages` runs.
    sink.ShowStatus(102, "bad");
    sink.ShowStatus(0, "fine");
    EXPECT_EQ(line.Caption(), "VSM Not Connected");  // nothing before the loop runs
    loop.ProcessMessages();
    EXPECT_EQ(line.Caption(), "fine");
    // Only the counted level 102 reaches the error list, prefixed with the time text. Both lines
    // reach the memo, and each causes one repaint.
    EXPECT_EQ(errors.Lines(), std::vector<std::string>{"h bad"});
    EXPECT_EQ(log.Memo().Lines().size(), 2u);
    EXPECT_EQ(repaints, 2);
    uninstalled = true;
    // Once uninstalled, a counted line no longer adds to the error count.
    sink.ShowStatus(102, "after");
    loop.ProcessMessages();
    EXPECT_EQ(errors.Count(), 1);
}

TEST_F(StatusReporterTest, LinesFromAnotherThreadKeepTheirOrder) {
    window.Subscribe(sink);
    std::thread worker([this] {
        for (int i = 0; i < 200; ++i) sink.ShowStatus(0, std::to_string(i));
    });
    // The worker is joined before the loop runs at all, so the 200 posts must complete without the
    // loop consuming them.
    worker.join();  // posting never blocks
    loop.ProcessMessages();
    ASSERT_EQ(log.Memo().Added(), 200u);
    // With no date text, memo lines start with the two spaces. The last caption being 199 shows
    // the posts kept their order.
    EXPECT_EQ(log.Memo().Lines().back(), "  199");
    EXPECT_EQ(line.Caption(), "199");
}

TEST_F(StatusReporterTest, FadeTickRepaintsOnlyWhenTheColourChanges) {
    reporter.ShowStatus(1, "warn");
    repaints = 0;
    // 120001 ms after the show at 0, the first tick fades the line and repaints. The second tick
    // finds the colour already Normal and does not repaint.
    now = 120001;
    reporter.FadeTick();
    reporter.FadeTick();
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(line.Colour(), StatusColour::Normal);
}

}  // namespace
}  // namespace vsm::test
