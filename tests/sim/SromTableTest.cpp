/*
 * Checks the reader for text SROM tables, which map each device number to a list of entries, each
 * with a name, a type code and raw value bytes. The fixture test loads a file with two devices and
 * checks the bytes stored for several encodings. The other tests feed text straight to
 * ParseSromTables and expect each bad line to raise std::invalid_argument naming its line. They
 * also expect entries before any [device N] header to go to device 1.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sim/SromTable.h"

namespace vsm::sim {
namespace {

TEST(SromTable, FixtureFileLoadsBothDevicesWithTheirEncodings) {
    // VSM_SIM_FIXTURES is a path given by the build. The tables are keyed by device number, so
    // at(1) and at(2) below are device numbers, not positions.
    const SromTables t = LoadSromTables(std::string(VSM_SIM_FIXTURES) + "/module_srom.txt");
    ASSERT_EQ(t.size(), 2u);
    const SromTable& module = t.at(1);
    ASSERT_EQ(module.size(), 12u);
    EXPECT_EQ(module[0].name, "HEADER:DEVICE_NAME");
    EXPECT_EQ(module[0].type, 9);
    // The string value is stored with a terminating zero byte.
    EXPECT_EQ(module[0].value,
              (std::vector<std::uint8_t>{'V', 'S', 'M', ' ', 'M', 'o', 'd', 'u', 'l', 'e', 0}));
    EXPECT_EQ(module[4].name, "CALIBRATION:MAX_ADCC");
    EXPECT_EQ(module[4].type, 5);
    EXPECT_EQ(module[4].value, (std::vector<std::uint8_t>{0xFF, 0xFF}));
    float f;
    ASSERT_EQ(module[6].value.size(), 4u);
    // The float is copied out of its bytes in host order and compared exactly, so the stored bytes
    // must be those of the float literal 0.016753f.
    std::memcpy(&f, module[6].value.data(), 4);
    EXPECT_EQ(f, 0.016753f);
    EXPECT_EQ(module[7].type, 8);
    EXPECT_EQ(module[7].value.size(), 8u);
    EXPECT_EQ(module[8].value, std::vector<std::uint8_t>{0xFB}) << "S8 -5";
    EXPECT_EQ(module[9].value, (std::vector<std::uint8_t>{0xC0, 0x1D, 0xFE, 0xFF}))
        << "S32 -123456";
    EXPECT_EQ(module[11].value, (std::vector<std::uint8_t>{0x41, 0x42, 0x43}));
    EXPECT_EQ(t.at(2).at(1).name, "GAINS:GAIN_2");
}

TEST(SromTable, BadLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"U8 A = 256", "line 1: out of range '256'"},
        {"S8 A = -129", "line 1: out of range '-129'"},
        {"U16 A = 1.5", "line 1: not an integer '1.5'"},
        {"\n# c\nFLT A = x", "line 3: not a number 'x'"},
        {"INT A = 1", "line 1: unknown type 'INT'"},
        {"U8 A 1", "line 1: expected 'TYPE NAME = VALUE'"},
        {"U8 = 1", "line 1: entry without a name"},
        {"HEX A = 4", "line 1: odd number of hexadecimal digits '4'"},
        {"HEX A = 4G", "line 1: not hexadecimal '4G'"},
        {"[device x]", "line 1: expected [device N]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseSromTables(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A missing file is a std::runtime_error, unlike the std::invalid_argument raised for bad
    // content.
    EXPECT_THROW(LoadSromTables("/nonexistent/srom.txt"), std::runtime_error);
}

TEST(SromTable, EntriesBeforeAnyDeviceBelongToDeviceOne) {
    // A line starting with ; is a comment too, like the # line in the cases above.
    const SromTables t = ParseSromTables("U8 A = 1\n; comment\n[device 2]\nU8 B = 2\n");
    EXPECT_EQ(t.at(1).at(0).name, "A");
    EXPECT_EQ(t.at(2).at(0).name, "B");
}

}  // namespace
}  // namespace vsm::sim
