// A module's emergency texts: the formatter and the reader.

#include <gtest/gtest.h>

#include <cstring>

#include "can/EmergencyText.h"
#include "tests/can/FakeSdoAccess.h"

namespace vsm::test {
namespace {

// Floats come from bytes 4 to 7, and %ld and %lu read those bytes as a signed or unsigned 32-bit
// number. Two %d read the 16-bit words at bytes 4 and 6, so 0x0010 gives 16 and 0x0020 gives 32.
// Three or four %d read bytes 0 to 3 one by one. Any conversion outside this set, a fifth %d, a
// '*' width, an oversized width or a lone trailing % leaves the whole text unformatted.
TEST(EmergencyText, FormatsOnlyTheModulesConversions) {
    struct Case {
        const char* text;
        std::array<std::uint8_t, 8> record;
        const char* expected;
    };
    std::array<std::uint8_t, 8> onePointFive{0x00, 0xFF, 3, 0, 0, 0, 0, 0};
    const float f = 1.5f;
    std::memcpy(&onePointFive[4], &f, 4);
    const std::array<std::uint8_t, 8> ints{0x00, 0xFF, 3, 4, 0x10, 0x00, 0x20, 0x00};
    const std::array<std::uint8_t, 8> minusOne{0x00, 0xFF, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF};
    for (const Case c : {
             Case{"Temp %lf", onePointFive, "Temp 1.5"},
             Case{"Temp %.2f K", onePointFive, "Temp 1.50 K"},
             Case{"[%8.3f]", onePointFive, "[   1.500]"},
             Case{"[%-7.1f]", onePointFive, "[1.5    ]"},
             Case{"[%+08.2f]", onePointFive, "[+0001.50]"},
             Case{"[% .0f]", onePointFive, "[ 2]"},
             Case{"%.2e", onePointFive, "1.50e+00"},
             Case{"Value %ld", minusOne, "Value -1"},
             Case{"Value %lu", minusOne, "Value 4294967295"},
             Case{"A %d B %d", ints, "A 16 B 32"},
             Case{"%d/%d/%d", ints, "0/255/3"},
             Case{"%d %d %d %x", ints, "0 255 3 4"},
             Case{"Load 100%% at %d", minusOne, "Load 100% at -1"},
             Case{"No arguments", ints, "No arguments"},
             Case{"Bad %s here", ints, "Bad %s here"},
             Case{"Bad %n here", ints, "Bad %n here"},
             Case{"%d %d %d %d %d", ints, "%d %d %d %d %d"},
             Case{"Trailing %", ints, "Trailing %"},
             Case{"Wide %999999999d", ints, "Wide %999999999d"},
             Case{"%*d", ints, "%*d"},
         }) {
        EXPECT_EQ(EmergencyText::Format(c.text, c.record), c.expected) << c.text;
    }
}

TEST(EmergencyText, ReadEmergencyDescriptions_ReadsAndAcknowledges) {
    FakeSdoAccess sdo;
    EmergencyText texts(sdo);
    // Subindex 0 of 0x2004 gives the text count, 2. Text 1 is trimmed and cut at the zero byte,
    // and text 2, never set, reads as an empty line.
    sdo.SetValue<std::uint8_t>(8, 0x2004, 0, 2);
    sdo.SetObject(8, 0x2004, 1, {' ', 'O', 'v', 'e', 'r', 'l', 'o', 'a', 'd', ' ', 0, 'j', 'k'});
    sdo.SetValue<std::uint8_t>(8, 0x2005, 1, 1);
    sdo.SetValue<std::uint8_t>(8, 0x2005, 2, 1);
    std::vector<std::string> lines;
    EXPECT_EQ(texts.ReadEmergencyDescriptions(8, lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"Overload", ""}));
    // Each flag in 0x2005 is written back to 0 after its text is read.
    EXPECT_EQ(sdo.Value<std::uint8_t>(8, 0x2005, 1), 0);
    EXPECT_EQ(sdo.Value<std::uint8_t>(8, 0x2005, 2), 0);
}

TEST(EmergencyText, ReadEmergencyDescriptions_NothingWithoutATextCount) {
    FakeSdoAccess sdo;
    EmergencyText texts(sdo);
    std::vector<std::string> lines;
    // With no count object nothing is read and nothing is written, yet the call still returns 0.
    EXPECT_EQ(texts.ReadEmergencyDescriptions(8, lines), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(sdo.Writes(), 0);
}

}  // namespace
}  // namespace vsm::test
