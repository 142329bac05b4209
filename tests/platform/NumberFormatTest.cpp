/*
 * Checks the number and text helpers against fixed expected strings. FormatGeneral keeps 15
 * significant digits by default and uses exponent form with a capital E outside a fixed-notation
 * range. FormatFixed writes a set number of decimals. ParseDouble and ParseInt accept only a
 * complete, plain decimal text. Each table test streams the input into the failure message, so a
 * failing row names itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/NumberFormat.h"

namespace vsm {
namespace {

TEST(FormatGeneral, FifteenDigitEdgeValues) {
    struct Case {
        double v;
        const char* text;
    };
    // The fixed range runs from 1E-5 up to just below 1E15. So 0.00001 stays fixed but
    // 0.0000099999 becomes 9.9999E-6, and 999999999999999 stays fixed but 1e15 does not. Negative
    // zero prints as plain 0, and values beyond 15 digits are rounded, as 1/3 and 2/3 show.
    const std::vector<Case> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.00001, "0.00001"},
        {0.0000099999, "9.9999E-6"},
        {-0.0000099999, "-9.9999E-6"},
        {0.0001234, "0.0001234"},
        {1e15, "1E15"},
        {999999999999999.0, "999999999999999"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {-2.0 / 3.0, "-0.666666666666667"},
        {160000.0, "160000"},
        {1.9, "1.9"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {1e-300, "1E-300"},
        {-99999999.0, "-99999999"},
        {9.999999999999999e14, "1E15"},  // rounds up past the fixed range
        {0.000099999999999999999, "0.0001"},
        {std::nan(""), "NAN"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    // The value is streamed after the comparison so a failure shows which input it came from.
    for (const Case& c : cases) EXPECT_EQ(FormatGeneral(c.v), c.text) << c.v;
}

TEST(FormatGeneral, OtherPrecisions) {
    // With 5 digits, 123456 needs six before the point, so it switches to exponent form and rounds
    // to 1.2346E5. 12345 fits and stays fixed.
    EXPECT_EQ(FormatGeneral(123456.0, 5), "1.2346E5");
    EXPECT_EQ(FormatGeneral(12345.0, 5), "12345");
    EXPECT_EQ(FormatGeneral(3.14159265, 3), "3.14");
    // Precision counts significant digits, not decimals: 8 digits of 0.000123456789 round to
    // 12345679.
    EXPECT_EQ(FormatGeneral(0.000123456789, 8), "0.00012345679");
}

TEST(FormatFixed, Decimals) {
    EXPECT_EQ(FormatFixed(1.005, 2), "1.00");  // binary value is below 1.005
    // An exact binary 2.5 at 0 decimals gives 2, so this half rounds to even rather than away from
    // zero.
    EXPECT_EQ(FormatFixed(2.5, 0), "2");
    // A negative value that rounds to zero prints without a minus sign.
    EXPECT_EQ(FormatFixed(-0.0001, 2), "0.00");
    EXPECT_EQ(FormatFixed(12.3456, 3), "12.346");
}

TEST(ParseDouble, AcceptsDecimalNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Leading or trailing whitespace, a decimal comma, words such as inf and nan, hexadecimal and
    // doubled signs all give nullopt. A bare leading dot and a single plus sign are accepted.
    const std::vector<Case> cases = {
        {"1", 1.0},
        {"-2.5", -2.5},
        {"+3", 3.0},
        {".5", 0.5},
        {"1E15", 1e15},
        {"1e-5", 1e-5},
        {"9.9999E-6", 9.9999e-6},
        {"", std::nullopt},
        {"1,5", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"abc", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"++1", std::nullopt},
        {"-+1", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDouble(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseDouble, RoundTripsTheGeneralFormat) {
    // These values need all 15 digits or an exponent, so they test both output forms.
    for (double v : {1.0 / 3.0, -1.23456789012345e-7, 6.02214076e23, 0.1 + 0.2}) {
        const auto back = ParseDouble(FormatGeneral(v));
        ASSERT_TRUE(back);
        // The tolerance is relative, 1e-14 of the value, since 15 printed digits need not restore
        // every bit of a double.
        EXPECT_NEAR(*back, v, std::abs(v) * 1e-14);
    }
}

TEST(ParseInt, WholeTextOnly) {
    EXPECT_EQ(ParseInt("42"), 42);
    EXPECT_EQ(ParseInt("-7"), -7);
    EXPECT_EQ(ParseInt("+7"), 7);
    EXPECT_EQ(ParseInt("4.2"), std::nullopt);
    EXPECT_EQ(ParseInt(""), std::nullopt);
    // Text out of the integer range gives nullopt instead of a wrapped value.
    EXPECT_EQ(ParseInt("99999999999999999999"), std::nullopt);
}

TEST(Text, TrimAndCase) {
    // Spaces, tabs, CR and LF go from both ends, while the inner space stays.
    EXPECT_EQ(Trim("  a b \r\n"), "a b");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(ToLower("CryxTSL.EXE"), "cryxtsl.exe");
    EXPECT_EQ(ToUpper("vsmco"), "VSMCO");
}

}  // namespace
}  // namespace vsm
