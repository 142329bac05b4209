/*
 * Tests the parsing of controller replies and command text. This covers data replies whose first
 * item is a mask, plain number lists, comma and blank splitting, and reads of a leading number.
 * All of them must use a point as the decimal separator whatever the global locale.
 */
#include <gtest/gtest.h>

#include <locale>

#include "controller/ReplyParsing.h"
#include "core/NoValue.h"
#include "platform/CommaText.h"
#include "platform/NumberFormat.h"

namespace vsm {
namespace {

constexpr double NV = NO_VALUE;

struct DataReplyCase {
    const char* name;
    const char* reply;
    int n;
    // n is the last index written, so the list holds n + 1 values.
    std::vector<double> expected;  // entries 0..n
};

class ParseDataReplyTest : public ::testing::TestWithParam<DataReplyCase> {};

TEST_P(ParseDataReplyTest, FillsEntries) {
    const auto& c = GetParam();
    TFields fields;
    fields.fill(12345);  // every entry up to n must be written
    ParseDataReply(c.reply, fields, c.n);
    for (int k = 0; k <= c.n; ++k)
        EXPECT_DOUBLE_EQ(fields[static_cast<std::size_t>(k)],
                         c.expected[static_cast<std::size_t>(k)])
            << "entry " << k;
    for (std::size_t k = static_cast<std::size_t>(c.n) + 1; k < fields.size(); ++k)
        EXPECT_EQ(fields[k], 12345) << "entry " << k << " beyond n was touched";
}

// The first value after the mask always goes to entry 0, and mask bit k sends the next value to
// entry k + 1. In "6 9.5 300 -5000;" entry 0 is 9.5, bit 1 puts 300 in entry 2 and bit 2 puts
// -5000 in entry 3, while entry 1 stays NO_VALUE. A mask that is not a number or is negative, a
// missing item, text and -99999999 all give NO_VALUE, and reading stops at the semicolon.
INSTANTIATE_TEST_SUITE_P(
    Replies, ParseDataReplyTest,
    ::testing::Values(
        DataReplyCase{"StatusAndTemperature", "3,123.4,1,300;", 4, {123.4, 1, 300, NV, NV}},
        DataReplyCase{"StatusAndField", "5,123.4,1,300;", 4, {123.4, 1, NV, 300, NV}},
        DataReplyCase{"MaskNotANumber", "X,123.4,1,300;", 3, {NV, NV, NV, NV}},
        DataReplyCase{"EmptyReply", "", 2, {NV, NV, NV}},
        DataReplyCase{"SemicolonOnly", ";", 2, {NV, NV, NV}},
        DataReplyCase{"AfterSemicolonIgnored", "2,10;,55", 2, {10, NV, NV}},
        DataReplyCase{"NoSemicolonTrailingComma", "2,12345.678,300,", 2, {12345.678, NV, 300}},
        DataReplyCase{"FewerItemsThanMask", "7,1.5,4369", 3, {1.5, 4369, NV, NV}},
        DataReplyCase{"EmptyNAndJunkItems", "7,5,,N/A,abc;", 3, {5, NV, NV, NV}},
        DataReplyCase{"BlanksSeparateToo", "6 9.5 300 -5000;", 3, {9.5, NV, 300, -5000}},
        DataReplyCase{"BlanksAroundCommas", "3 , 1.25 , 8 ;", 2, {1.25, 8, NV}},
        DataReplyCase{"NegativeMaskUnread", "-1,1,2,3;", 2, {NV, NV, NV}},
        DataReplyCase{"MissingValueWord", "3,4.5,-99999999;", 2, {4.5, NV, NV}},
        DataReplyCase{"ExponentValues", "1,1E-3,2.5E4;", 1, {0.001, 2.5e4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseDataReply, CountBeyondArrayIsClamped) {
    TFields fields;
    // n of 500 is clamped to the array: entry 0 takes 2, mask bit 0 puts 3 in entry 1, and the
    // last entry stays NO_VALUE.
    ParseDataReply("1,2,3", fields, 500);
    EXPECT_DOUBLE_EQ(fields[0], 2);
    EXPECT_DOUBLE_EQ(fields[1], 3);
    EXPECT_EQ(fields[30], NV);
}

TEST(ParseDataReply, HugeReplyStaysInBounds) {
    // Mask 2147483647 sets bits 0 to 30, and 5000 values are far more than the array holds; every
    // entry still ends up 1.
    std::string reply = "2147483647";
    for (int i = 0; i < 5000; ++i) reply += ",1";
    TFields fields;
    ParseDataReply(reply, fields, 30);
    for (double v : fields) EXPECT_DOUBLE_EQ(v, 1);
}

TEST(ParseNumberList, ItemsByCommaAndBlank) {
    std::array<double, 5> v{};
    // The semicolon stops the list before 99, so entries 3 and 4, which are within n = 4, get
    // NO_VALUE.
    ParseNumberList("1000 20.0,3;99", v, 4);
    EXPECT_EQ(v, (std::array<double, 5>{1000, 20, 3, NV, NV}));
    // A non-number item gives NO_VALUE in its own slot without shifting the next value.
    ParseNumberList("abc,5", v, 1);
    EXPECT_EQ(v[0], NV);
    EXPECT_EQ(v[1], 5);
    std::array<double, 2> small{};
    ParseNumberList("1,2,3,4", small, 10);  // n beyond the span is clamped
    EXPECT_EQ(small, (std::array<double, 2>{1, 2}));
}

TEST(ReplyItems, QuotesAndEmptyItems) {
    EXPECT_EQ(SplitCommaText("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(SplitCommaText("\"x y\",z"), (std::vector<std::string>{"x y", "z"}));
    // Blanks alone give no items at all, while commas keep their empty items.
    EXPECT_EQ(SplitCommaText("  "), std::vector<std::string>{});
}

TEST(SplitCommandItems, RunsOfBlanksAndQuotes) {
    EXPECT_EQ(SplitCommandItems("FIELD  5000   100 0 1"),
              (std::vector<std::string>{"FIELD", "5000", "100", "0", "1"}));
    EXPECT_EQ(SplitCommandItems("SET \"a b\" 3"), (std::vector<std::string>{"SET", "a b", "3"}));
}

TEST(LeadingNumber, NumberAtStartOnly) {
    EXPECT_DOUBLE_EQ(LeadingNumber("300;"), 300);
    EXPECT_DOUBLE_EQ(LeadingNumber("-2.5e3x"), -2500);
    // An exponent without digits is left unread, so "1e" gives 1; text with no leading number
    // gives 0.
    EXPECT_DOUBLE_EQ(LeadingNumber("1e"), 1);
    EXPECT_DOUBLE_EQ(LeadingNumber("abc"), 0);
    EXPECT_DOUBLE_EQ(LeadingNumber("."), 0);
    EXPECT_EQ(LeadingInteger("12.7"), 12);
    EXPECT_EQ(LeadingInteger("-3;"), -3);
    EXPECT_EQ(LeadingInteger("x"), 0);
    // An integer too large for 32 bits is clamped to the largest int.
    EXPECT_EQ(LeadingInteger("99999999999"), 2147483647);
}

TEST(FirstInteger, CutsAtSemicolonCommaBlank) {
    EXPECT_EQ(FirstInteger("7 1"), 7);
    EXPECT_EQ(FirstInteger("3;x"), 3);
    EXPECT_EQ(FirstInteger("5,2"), 5);
    // Empty text gives 0, but text that does not start with an integer, or that overflows, gives
    // no value at all.
    EXPECT_EQ(FirstInteger(""), 0);
    EXPECT_EQ(FirstInteger("x"), std::nullopt);
    EXPECT_EQ(FirstInteger("99999999999"), std::nullopt);
}

// A locale whose decimal separator is a comma must not reach controller text.
struct CommaDecimal : std::numpunct<char> {
    // The locale built below takes ownership of this facet, so nothing deletes it here.
    char do_decimal_point() const override { return ','; }
};

TEST(ControllerText, PointWhateverTheLocale) {
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    TFields fields;
    ParseDataReply("3,123.4,1,300.5;", fields, 2);
    const std::string text = FormatGeneral(1.5) + " " + FormatFixed(2.25, 3);
    const double lead = LeadingNumber("300.25;");
    // The results are kept and the previous locale is restored before any check, so the rest of
    // the suite runs under the old global locale.
    std::locale::global(previous);
    EXPECT_DOUBLE_EQ(fields[0], 123.4);
    EXPECT_DOUBLE_EQ(fields[2], 300.5);
    EXPECT_EQ(text, "1.5 2.250");
    EXPECT_DOUBLE_EQ(lead, 300.25);
}

}  // namespace
}  // namespace vsm
