#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/HostRuntime.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

constexpr const char* kRealHardware = "Use REAL VSM Hardware instead of simulated?";
constexpr const char* kForce =
    "Unable to Deactivate VSM.  VSM is currently initializing.  Force Deactivate?";
constexpr const char* kNoDatafile =
    "No Datafile Specified for Sequence. OK to use Default or CANCEL to quit";

class HeadlessHostTest : public ::testing::Test {
  protected:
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
    struct Case {
        std::vector<std::string> answers;
        const char* text;
        BoxButtons buttons;
        int expected;
    };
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
    for (const Case& c : cases) {
        HostRuntime runtime(Options(c.answers));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runtime.Boxes().ShowMessageBox(BoxLevel::Warning, c.text, c.buttons), c.expected)
            << c.text;
        ::testing::internal::GetCapturedStderr();
    }
}

TEST_F(HeadlessHostTest, QueuedAnswersGoInOrderThenTheDefaults) {
    HostRuntime runtime(Options({"no", "ok"}));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runtime.Boxes().ShowMessageBox(0, kForce, BoxButtons::YesNo), BoxAnswer::No);
    EXPECT_EQ(runtime.Boxes().ShowMessageBox(0, kNoDatafile, BoxButtons::OkCancel), BoxAnswer::Ok);
    EXPECT_EQ(runtime.Boxes().ShowMessageBox(0, kForce, BoxButtons::YesNo), BoxAnswer::Yes);
    EXPECT_EQ(runtime.Boxes().ShowMessageBox(0, kRealHardware, BoxButtons::YesNo), BoxAnswer::No);
    const std::string echoed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(echoed, "box 0: " + std::string(kForce) + " (Yes/No) -> No\n" +
                          "box 0: " + kNoDatafile + " (OK/Cancel) -> OK\n" + "box 0: " + kForce +
                          " (Yes/No) -> Yes\n" + "box 0: " + kRealHardware + " (Yes/No) -> No\n");
}

TEST(BoxAnswerWords, AreTheFourAnswersInAnyCase) {
    EXPECT_EQ(ParseBoxAnswer("ok"), BoxAnswer::Ok);
    EXPECT_EQ(ParseBoxAnswer("Cancel"), BoxAnswer::Cancel);
    EXPECT_EQ(ParseBoxAnswer("YES"), BoxAnswer::Yes);
    EXPECT_EQ(ParseBoxAnswer("no"), BoxAnswer::No);
    for (const char* bad : {"", "y", "maybe", "1", "yes "})
        EXPECT_FALSE(ParseBoxAnswer(bad)) << bad;
}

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
    EXPECT_EQ(problem->rfind("cannot use the root folder " + file.string() + ": ", 0), 0u)
        << *problem;
}

}  // namespace
}  // namespace vsm::test
