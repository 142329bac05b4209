/*
 * Tests the token readers used on command parameter text. ReadNumberToken, ReadIntegerToken and
 * ReadTextToken each take one token from the front of a string_view and advance it past what they
 * read. They answer nullopt when nothing is left or the token is not valid. SplitItems splits a
 * comma list into items, and StartsWithNoCase compares a prefix ignoring letter case.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "sequence/SeqTokens.h"

namespace vsm {
namespace {

TEST(ReadNumberToken, ReadsTokensInTurnAndFailsWhenNothingIsLeft) {
    // Blanks before, between and after tokens are skipped, and an exponent may use either letter
    // case; after the last number rest is empty.
    std::string_view rest = "  1.5 -2E3  7e-2 ";
    EXPECT_EQ(ReadNumberToken(rest), 1.5);
    EXPECT_EQ(ReadNumberToken(rest), -2000.0);
    EXPECT_EQ(ReadNumberToken(rest), 0.07);
    EXPECT_EQ(ReadNumberToken(rest), std::nullopt);
    EXPECT_TRUE(rest.empty());
}

TEST(ReadNumberToken, RejectsWhatIsNotADecimalNumber) {
    // The whole token must be a decimal number: 1.5x fails instead of giving 1.5, and nan or inf
    // are not accepted.
    for (const char* text : {"1,5", "x", "\"1\"", "1.5x", "nan", "inf", ""}) {
        std::string_view rest = text;
        EXPECT_EQ(ReadNumberToken(rest), std::nullopt) << text;
    }
}

TEST(ReadIntegerToken, TruncatesTowardZeroAndRejectsOutOfRange) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // 2147483647.9 truncates to the largest int32 and is accepted, while 2147483648 and -1E10 lie
    // outside the range and give nullopt.
    const std::vector<Case> cases = {
        {"2.9", 2},
        {"-2.9", -2},
        {"2129927", 2129927},
        {"1E3", 1000},
        {"2147483647.9", std::numeric_limits<std::int32_t>::max()},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-1E10", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string_view rest = c.text;
        EXPECT_EQ(ReadIntegerToken(rest), c.value) << c.text;
    }
}

TEST(ReadTextToken, QuotedAndPlainTokens) {
    std::string_view rest = R"(  "a b" plain "" "open)";
    EXPECT_EQ(ReadTextToken(rest), "a b");
    EXPECT_EQ(ReadTextToken(rest), "plain");
    EXPECT_EQ(ReadTextToken(rest), "");      // "" is a valid, empty token
    EXPECT_EQ(ReadTextToken(rest), "open");  // no closing quote: to the end
    EXPECT_EQ(ReadTextToken(rest), std::nullopt);

    // A closing quote ends the token even with no blank after it; what follows starts the next
    // token.
    std::string_view glued = R"("ab"cd)";
    EXPECT_EQ(ReadTextToken(glued), "ab");
    EXPECT_EQ(ReadTextToken(glued), "cd");

    std::string_view blanks = "   ";
    EXPECT_EQ(ReadTextToken(blanks), std::nullopt);
}

TEST(SplitItems, CommaListsAsTheAutoCenterMapAndForcItemsUseThem) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    // Blanks around an item are dropped and a blank inside an unquoted item splits it, as 2 3
    // shows; quotes keep commas inside an item, and a doubled quote gives one quote.
    const std::vector<Case> cases = {
        {"A/C,1,10,10,0", {"A/C", "1", "10", "10", "0"}},
        {"A/C, 1 ,2 3", {"A/C", "1", "2", "3"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {R"(x,"1,2",y)", {"x", "1,2", "y"}},
        {R"("say ""hi""",z)", {R"(say "hi")", "z"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitItems(c.text), c.items) << c.text;
}

TEST(StartsWithNoCase, ComparesLettersWithoutCase) {
    EXPECT_TRUE(StartsWithNoCase("a/c,1", "A/C"));
    EXPECT_TRUE(StartsWithNoCase("A/C", "A/C"));
    EXPECT_FALSE(StartsWithNoCase("A/", "A/C"));
    EXPECT_FALSE(StartsWithNoCase("V/M,1", "A/C"));
}

}  // namespace
}  // namespace vsm
