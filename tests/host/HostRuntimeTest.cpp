/*
 * The tests check how the headless host runtime answers message boxes, scripted or by default, and
 * how it parses answer words. They also cover rejecting a root that is a file, validating the
 * clock and bus options, and reporting a virtual-clock deadlock. Each test builds its own
 * HostRuntime from HostOptions. The fixture gives each one a fresh root folder and removes it
 * afterwards. Stderr is captured around box calls because each answered box is echoed there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/HostRuntime.h"
#include "platform/VirtualClock.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

// These exact texts pick the default answers, so they must match the strings the boxes are shown.
constexpr const char* kRealHardware = "Use REAL VSM Hardware instead of simulated?";
constexpr const char* kForce =
    "Unable to Deactivate VSM.  VSM is currently initializing.  Force Deactivate?";
constexpr const char* kNoDatafile =
    "No Datafile Specified for Sequence. OK to use Default or CANCEL to quit";

class HeadlessHostTest : public ::testing::Test {
  protected:
    // With no answers given, every box falls back to its default.
    HostOptions Options(std::vector<std::string> answers = {}) {
        HostOptions o;
        o.root = root.string();
        o.answers = std::move(answers);
        return o;
    }
    ~HeadlessHostTest() override { std::filesystem::remove_all(root); }

    std::filesystem::path root = FreshTestDir("vsm-host");
};

// Without a person, a box takes its affirmative answer, except the question
// that would leave the simulation for the real hardware; a script's answers
// come first.
TEST_F(HeadlessHostTest, BoxesAnswerTheirDefaultsUnlessScripted) {
    // answers is the script given to the runtime, and expected is the answer the box must return.
    struct Case {
        std::vector<std::string> answers;
        const char* text;
        BoxButtons buttons;
        int expected;
    };
    // A script entry is either a bare word, used by the next box, or "text=answer", tied to that
    // question. The last case ties an answer to kRealHardware, so kForce still gets its default
    // Yes.
    const std::vector<Case> cases = {
        {{}, kRealHardware, BoxButtons::YesNo, BoxAnswer::No},
        {{}, kForce, BoxButtons::YesNo, BoxAnswer::Yes},
        {{}, kNoDatafile, BoxButtons::OkCancel, BoxAnswer::Ok},
        {{"yes"}, kRealHardware, BoxButtons::YesNo, BoxAnswer::Yes},
        {{"No"}, kForce, BoxButtons::YesNo, BoxAnswer::No},
        {{"cancel"}, kNoDatafile, BoxButtons::OkCancel, BoxAnswer::Cancel},
        {{std::string(kRealHardware) + "=YES"}, kRealHardware, BoxButtons::YesNo, BoxAnswer::Yes},
        {{std::string(kRealHardware) + "=yes"}, kForce, BoxButtons::YesNo, BoxAnswer::Yes},
    };
    // A new runtime for each case keeps one case's unused answers out of the next.
    for (const Case& c : cases) {
        HostRuntime runtime(Options(c.answers));
        ::testing::internal::CaptureStderr();
        // The echo on stderr is captured and discarded here, and checked in the test below.
        EXPECT_EQ(runtime.Boxes().ShowMessageBox(BoxLevel::Warning, c.text, c.buttons), c.expected)
            << c.text;
        ::testing::internal::GetCapturedStderr();
    }
}

// The two queued answers are used up by the first two boxes. After that kForce defaults to Yes and
// kRealHardware to No.
TEST_F(HeadlessHostTest, QueuedAnswersGoInOrderThenTheDefaults) {
    HostRuntime runtime(Options({"no", "ok"}));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runtime.Boxes().ShowMessageBox(0, kForce, BoxButtons::YesNo), BoxAnswer::No);
    EXPECT_EQ(runtime.Boxes().ShowMessageBox(0, kNoDatafile, BoxButtons::OkCancel), BoxAnswer::Ok);
    EXPECT_EQ(runtime.Boxes().ShowMessageBox(0, kForce, BoxButtons::YesNo), BoxAnswer::Yes);
    EXPECT_EQ(runtime.Boxes().ShowMessageBox(0, kRealHardware, BoxButtons::YesNo), BoxAnswer::No);
    const std::string echoed = ::testing::internal::GetCapturedStderr();
    // Each line reads "box <level>: <text> (<buttons>) -> <answer>", in the order the boxes were
    // shown.
    EXPECT_EQ(echoed, "box 0: " + std::string(kForce) + " (Yes/No) -> No\n" +
                          "box 0: " + kNoDatafile + " (OK/Cancel) -> OK\n" + "box 0: " + kForce +
                          " (Yes/No) -> Yes\n" + "box 0: " + kRealHardware + " (Yes/No) -> No\n");
}

// Case is ignored, but the words are not trimmed: "yes " with a trailing space is rejected, as are
// the empty string and "y".
TEST(BoxAnswerWords, AreTheFourAnswersInAnyCase) {
    EXPECT_EQ(ParseBoxAnswer("ok"), BoxAnswer::Ok);
    EXPECT_EQ(ParseBoxAnswer("Cancel"), BoxAnswer::Cancel);
    EXPECT_EQ(ParseBoxAnswer("YES"), BoxAnswer::Yes);
    EXPECT_EQ(ParseBoxAnswer("no"), BoxAnswer::No);
    for (const char* bad : {"", "y", "maybe", "1", "yes "})
        EXPECT_FALSE(ParseBoxAnswer(bad)) << bad;
}

// A directory root reports no problem, while a root that is a plain file does.
TEST_F(HeadlessHostTest, ARootThatIsAFileCannotBeUsed) {
    HostRuntime usable(Options());
    EXPECT_EQ(usable.RootProblem(), std::nullopt);

    const auto file = root / "plain-file";
    WriteFileText(file, "x");
    HostOptions o = Options();
    o.root = file.string();
    HostRuntime runtime(o);
    const auto problem = runtime.RootProblem();
    ASSERT_TRUE(problem);
    // rfind from position 0 returning 0 checks that the message starts with this prefix.
    EXPECT_EQ(problem->rfind("cannot use the root folder " + file.string() + ": ", 0), 0u)
        << *problem;
}

// The real clock accepts any bus and speed. The virtual clock accepts only the "virtual" bus at
// speed 1. An unknown clock name is rejected.
TEST(HostOptions, TheVirtualClockTakesOnlyTheVirtualBusAndNoSpeed) {
    struct Case {
        const char* clock;
        double speed;
        const char* can;
        bool accepted;
    };
    const Case cases[] = {
        {"real", 1, "socketcan:can0", true}, {"real", 50, "virtual", true},
        {"virtual", 1, "virtual", true},     {"virtual", 1, "socketcan:can0", false},
        {"virtual", 50, "virtual", false},   {"sundial", 1, "virtual", false},
    };
    for (const Case& c : cases) {
        HostOptions o;
        o.clock = c.clock;
        o.speed = c.speed;
        o.can = c.can;
        SCOPED_TRACE(std::string(c.clock) + " " + c.can);
        if (c.accepted)
            EXPECT_NO_THROW(CheckHostOptions(o));
        else
            EXPECT_THROW(CheckHostOptions(o), std::invalid_argument);
    }
}

// With a virtual clock and only the host thread, the clock can never advance, so Run throws
// ClockDeadlock.
TEST(HostRuntime, AVirtualClockDeadlockIsAnErrorLineAndEndsTheWait) {
    HostOptions o;
    o.clock = "virtual";
    o.can = "virtual";
    HostRuntime runtime(o);
    // The recorder is attached before Run so it catches the single error line reported as the wait
    // ends.
    StatusRecorder recorder(runtime.Status());
    // The host thread alone, waiting for messages nobody will send.
    EXPECT_THROW(runtime.Loop().Run(), ClockDeadlock);
    const auto lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, StatusLevel::Error);
    EXPECT_NE(lines[0].text.find("deadlock"), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find("host"), std::string::npos) << lines[0].text;
}

}  // namespace
}  // namespace vsm::test
