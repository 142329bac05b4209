/*
 * Checks how LoadDataMap reads one set's channel map from an INI file into TSystemData. Each
 * CHANNELn entry is split into node, index, subindex, type code and description. The set's
 * DataMapping flag records whether any channel came out usable. The fixture writes the file under
 * VSM/System, names it in DataMapFile, runs the load, and then inspects the channels, the status
 * recorder and the message boxes it inherits from ConfigTest. Cases cover field parsing, duplicate
 * and out-of-range keys, a map refused for a bad number, a missing or unnamed file, absolute paths
 * and invalid set numbers.
 */
#include <gmock/gmock.h>

#include "ConfigTestSupport.h"
#include "config/DataMap.h"
#include "platform/Paths.h"

namespace vsm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DataMapTest : public ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // Paths is rooted at the test directory, so the bare name "map.ini" resolves to
        // VSM/System/map.ini beneath it.
        paths = std::make_unique<Paths>(dir);
    }

    int Load(int set, const std::string& content) {
        Write(dir / "VSM" / "System" / "map.ini", content);
        // Only the bare file name is stored here; the load has to find the file through Paths.
        data.DataMapFile[static_cast<std::size_t>(set)] = "map.ini";
        return LoadDataMap(set, data, *paths, report);
    }

    const TDataMap& Channel(int set, int n) const {
        // Channels are numbered from 1 in the file, but the array starts at 0, so channel 3 is
        // element 2. n must lie in 1..DataMapChannels.
        return data.DataMap[static_cast<std::size_t>(set)][static_cast<std::size_t>(n - 1)];
    }

    std::unique_ptr<Paths> paths;
    TSystemData data;
};

struct ChannelCase {
    const char* name;
    const char* value;
    TDataMap expected;
    bool reported;  // a channel that stays off by mistake is reported
};

class DataMapChannelParse : public DataMapTest,
                            public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(DataMapChannelParse, Parse) {
    const ChannelCase& c = GetParam();
    // The test uses channel 3 so that a wrong channel-to-slot mapping would show up as an empty
    // slot.
    EXPECT_EQ(Load(0, std::string("CHANNEL3=") + c.value + "\r\n"), DataMapLoad::Loaded);
    const TDataMap& ch = Channel(0, 3);
    EXPECT_EQ(ch.Node, c.expected.Node);
    EXPECT_EQ(ch.Index, c.expected.Index);
    EXPECT_EQ(ch.SubIndex, c.expected.SubIndex);
    EXPECT_EQ(ch.DataType, c.expected.DataType);
    EXPECT_EQ(ch.Description, c.expected.Description);
    // The set counts as mapped exactly when this single channel kept a nonzero node.
    EXPECT_EQ(data.DataMapping[0], c.expected.Node != 0);
    // A check that turns a channel off gives one status line; a node written as 0 turns it off
    // without a report.
    EXPECT_EQ(recorder.Lines().size(), c.reported ? 1u : 0u);
    EXPECT_THAT(boxes.Boxes(), IsEmpty());
}

// Expected values are in the order {Node, Index, SubIndex, DataType, Description}. A refused
// channel gets Node 0 but keeps whatever was parsed. With only four fields, the type word "DBL"
// becomes the description and the type stays 0. When the index is empty, the whole rest ",1,DBL,x"
// is taken as the description.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataMapChannelParse,
    ::testing::Values(
        ChannelCase{
            "Full", "22,$6100,1,dbl,Heater power, W", {22, 0x6100, 1, 8, "Heater power, W"}, false},
        ChannelCase{"FourFieldsStayOff", "22,$6100,1,DBL", {0, 0x6100, 1, 0, "DBL"}, true},
        ChannelCase{"EmptyDescription", "5,0x2000,0,S8,", {5, 0x2000, 0, 1, ""}, false},
        ChannelCase{"EveryTypeWordHex", "5,8192,2,Hex,x", {5, 8192, 2, 10, "x"}, false},
        ChannelCase{"BlanksAroundFields", "5, $10 , 2 , u16 ,cap", {5, 16, 2, 5, "cap"}, false},
        ChannelCase{
            "NodeZeroIsOffQuietly", "0,$6100,1,DBL,spare", {0, 0x6100, 1, 8, "spare"}, false},
        ChannelCase{"EmptyIndexStaysOff", "22,,1,DBL,x", {0, 0, 0, 0, ",1,DBL,x"}, true},
        ChannelCase{"NegativeSubIndexOff", "22,$6100,-1,DBL,x", {0, 0x6100, -1, 8, "x"}, true},
        ChannelCase{"UnknownTypeOff", "22,$6100,1,XYZ,x", {0, 0x6100, 1, 0, "x"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// CHANNEL03 and CHANNEL3 name the same slot and the first spelling read wins. A later CHANNEL04
// after CHANNEL4 is never read, and neither is CHANNEL31, which is past the last channel; both
// come back as misspelled or duplicate keys.
TEST_F(DataMapTest, BothKeyFormsAndTheFirstWins) {
    EXPECT_EQ(Load(1,
                   "CHANNEL03=1,1,0,U8,zero form\r\n"
                   "CHANNEL4=2,2,0,U8,plain\r\nCHANNEL04=3,3,0,U8,shadowed\r\n"
                   "CHANNEL30=4,4,0,STR,last\r\nCHANNEL31=5,5,0,U8,beyond\r\n"),
              DataMapLoad::Loaded);
    EXPECT_EQ(Channel(1, 3).Description, "zero form");
    EXPECT_EQ(Channel(1, 4).Description, "plain");
    // Channel 30, the last one, still loads, with the type code 9 that the test expects for STR.
    EXPECT_EQ(Channel(1, 30).DataType, 9);
    EXPECT_TRUE(data.DataMapping[1]);
    // Only the set that was loaded gets its flag set; set 0 stays off.
    EXPECT_FALSE(data.DataMapping[0]);
    EXPECT_THAT(
        StatusTexts(),
        ElementsAre("map.ini Misspelled or duplicate key in line: CHANNEL04=3,3,0,U8,shadowed",
                    "map.ini Misspelled or duplicate key in line: CHANNEL31=5,5,0,U8,beyond"));
}

// The first load fills channel 1, so the test can see that a failed second load clears it.
TEST_F(DataMapTest, BadNumberRefusesTheWholeMapAndLeavesNothingStale) {
    ASSERT_EQ(Load(0, "CHANNEL1=22,$6100,1,DBL,kept\r\n"), DataMapLoad::Loaded);
    ASSERT_TRUE(data.DataMapping[0]);
    EXPECT_EQ(Load(0, "CHANNEL1=22,$6100,1,DBL,good\r\nCHANNEL2=x22,$6100,1,DBL,bad\r\n"),
              DataMapLoad::BadNumber);
    // Every channel must be wiped, including channel 1, which parsed correctly before the bad
    // number in channel 2.
    for (int n = 1; n <= DataMapChannels; ++n) {
        EXPECT_EQ(Channel(0, n).Node, 0) << n;
        EXPECT_EQ(Channel(0, n).Description, "") << n;
    }
    EXPECT_FALSE(data.DataMapping[0]);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The message names the file, the channel and the offending text.
    EXPECT_EQ(boxes.Boxes()[0].text,
              "map.ini Channel 2: \"x22\" is not a number; the data map is not used");
}

TEST_F(DataMapTest, MissingFileReportedAndCleared) {
    ASSERT_EQ(Load(0, "CHANNEL1=22,$6100,1,DBL,old\r\n"), DataMapLoad::Loaded);
    // Set 0 was loaded with "old" beforehand, so the test can see that a missing file clears the
    // previous map.
    data.DataMapFile[0] = "gone.ini";
    EXPECT_EQ(LoadDataMap(0, data, *paths, report), DataMapLoad::Missing);
    EXPECT_EQ(Channel(0, 1).Node, 0);
    EXPECT_FALSE(data.DataMapping[0]);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_THAT(boxes.Boxes()[0].text, ::testing::StartsWith("Data map file not found: "));
}

TEST_F(DataMapTest, NoFileNamedClearsQuietly) {
    ASSERT_EQ(Load(0, "CHANNEL1=22,$6100,1,DBL,old\r\n"), DataMapLoad::Loaded);
    // An empty file name clears the set, still returns Loaded, and produces no message.
    data.DataMapFile[0] = "";
    EXPECT_EQ(LoadDataMap(0, data, *paths, report), DataMapLoad::Loaded);
    EXPECT_EQ(Channel(0, 1).Node, 0);
    EXPECT_FALSE(data.DataMapping[0]);
    EXPECT_THAT(recorder.Lines(), IsEmpty());
}

TEST_F(DataMapTest, AbsolutePathAndOtherSetUntouched) {
    // The file on disk is Map.INI but the stored name is map.ini, so the absolute path is also
    // found regardless of letter case.
    Write(dir / "elsewhere" / "Map.INI", "CHANNEL2=7,1,0,FLT,abs\r\n");
    data.DataMapFile[1] = (dir / "elsewhere" / "map.ini").string();
    // Set 0 is filled by hand to prove that loading set 1 leaves it alone.
    data.DataMap[0][0] = {9, 9, 9, 9, "set 0"};
    EXPECT_EQ(LoadDataMap(1, data, *paths, report), DataMapLoad::Loaded);
    EXPECT_EQ(Channel(1, 2).DataType, 7);
    EXPECT_EQ(Channel(0, 1).Description, "set 0");
}

TEST_F(DataMapTest, BadSet) {
    // Only sets 0 and 1 exist; both 2 and -1 are refused before any file is opened.
    EXPECT_EQ(LoadDataMap(2, data, *paths, report), DataMapLoad::BadSet);
    EXPECT_EQ(LoadDataMap(-1, data, *paths, report), DataMapLoad::BadSet);
}

}  // namespace
}  // namespace vsm::test
