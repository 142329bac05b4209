// The data-map channels: decoding by type and the merge into a "GETDAT?" reply.

#include <gtest/gtest.h>

#include "can/CanMapData.h"
#include "config/SystemSettings.h"
#include "platform/StatusSink.h"
#include "tests/can/FakeSdoAccess.h"

namespace vsm::test {
namespace {

// Each case puts one type on slot 2 and checks the text made from the object bytes. FF FF is 65535
// under type 2 but -1 under type 5, and FE FF FF FF is -2 under type 6. The bytes 00 00 20 40 read
// little-endian are 0x40200000, which is 2.5 under type 7. Types 9 and 10 come out quoted, as text
// and as hex. Three bytes under type 2 leave the field empty, yet the call still returns 0.
TEST(CanMapData, DecodesByTypeAndMerges) {
    struct Case {
        int type;
        FakeSdoAccess::Bytes bytes;
        const char* field;
    };
    FakeSdoAccess sdo;
    TSystemData sd;
    StatusSink status;
    CanMapData map(sdo, sd, status);
    for (const Case& c : {Case{2, {0xFF, 0xFF}, "65535"}, Case{5, {0xFF, 0xFF}, "-1"},
                          Case{6, {0xFE, 0xFF, 0xFF, 0xFF}, "-2"}, Case{1, {0x80}, "128"},
                          Case{7, {0, 0, 0x20, 0x40}, "2.5"}, Case{9, {'a', 'b'}, "'ab'"},
                          Case{10, {0x01, 0xAB}, "'01AB'"}, Case{2, {1, 2, 3}, ""}}) {
        sd.DataMap[0][2] = TDataMap{8, 0x3000, 1, c.type, "x"};
        // The map is refreshed after each change of the entry so the next read uses that case's
        // type.
        map.UpdateDataMaps(sd);
        sdo.SetObject(8, 0x3000, 1, c.bytes);
        std::array<std::string, 30> fields;
        // The all-ones mask asks for every slot, and only slot 2 has an entry.
        EXPECT_EQ(map.GetCanMapData(true, 0xFFFFFFFFu, fields), 0);
        EXPECT_EQ(fields[2], c.field) << c.type;
    }
    sd.DataMap[0][2] = TDataMap{8, 0x3000, 1, 7, "x"};
    map.UpdateDataMaps(sd);
    sdo.SetObject(8, 0x3000, 1, {0, 0, 0x20, 0x40});  // 2.5
    // The reply starts with the item mask. 5 sets bits 0 and 2, whose values are 1.0 and 2.0 after
    // the leading item 123.4.
    std::string reply = "5,123.4,1.0,2.0";
    map.MergeCanMapData(reply);
    // Slot 2 maps to bit 2, so 2.5 replaces 2.0, while the untouched 1.0 comes back written as 1.
    EXPECT_EQ(reply, "5,123.4,1,2.5");
}

// The CAN reply's item 0 replaces the controller's first item after the mask, and its item k
// replaces or adds bit k-1. For example, ",,8" adds bit 1 to mask 5, giving 7, and puts 8 between
// the values of bits 0 and 2. An empty CAN item keeps the controller's item, and anything after
// ';' is dropped.
TEST(CanMapData, MergeTable) {
    struct Case {
        const char* can;
        const char* controller;
        const char* merged;
    };
    for (const Case c : {Case{",,,7", "5,123.4,1.0,2.0", "5,123.4,1,7"},
                         Case{",,8", "5,123.4,1.0,2.0", "7,123.4,1,8,2"},
                         Case{"99,,,;x", "1,10,3", "1,99,3"}, Case{"", "0,10", "0,10"},
                         // The controller may separate its items by blanks.
                         Case{",,,7", "5 123.4 1.0 2.0", "5,123.4,1,7"},
                         Case{",,,7", "5, 123.4 ,1.0  2.0;x", "5,123.4,1,7"}}) {
        std::string reply = c.controller;
        EXPECT_EQ(CanMapData::MergeCanMapData(c.can, reply), 0);
        EXPECT_EQ(reply, c.merged) << c.can << " | " << c.controller;
    }
}

// Each mask here is negative, not a whole number, empty, or carries a bit at 30 or above:
// 1073741824 is 1 << 30, and 4294967297 needs more than 32 bits. In every case the reply is handed
// back untouched.
TEST(CanMapData, AReplyWithoutAUsableMaskIsKeptAndReported) {
    for (const char* reply :
         {"-1,10,3", "1073741824,10", "4294967297,1", "1e3,10,3", "x,1", "1.5,10,3", ""}) {
        std::string merged = reply;
        EXPECT_EQ(CanMapData::MergeCanMapData(",1,2", merged), CanMapData::kUnusableReply) << reply;
        EXPECT_EQ(merged, reply);
    }
    FakeSdoAccess sdo;
    TSystemData sd;
    StatusSink status;
    StatusRecorder recorder(status);
    sd.DataMap[0][0] = TDataMap{8, 0x3000, 1, 2, "x"};
    CanMapData map(sdo, sd, status);
    sdo.SetValue<std::uint16_t>(8, 0x3000, 1, 7);
    std::string reply = "-1,10,3";
    // The member form reads the channels itself and reports the refused reply as exactly one
    // status warning.
    map.MergeCanMapData(reply);
    EXPECT_EQ(reply, "-1,10,3");
    ASSERT_EQ(recorder.Lines().size(), 1u);
    EXPECT_EQ(recorder.Lines()[0].text,
              "CAN I/O Warning, Mapped CAN data not merged: the controller's data reply "
              "\"-1,10,3\" has no usable item mask");
}

TEST(CanMapData, TextChannelsLeaveTheOtherChannelsInTheirSlots) {
    FakeSdoAccess sdo;
    TSystemData sd;
    StatusSink status;
    sd.DataMap[0][0] = TDataMap{8, 0x3001, 1, CanMapData::kTypeStr, "label"};
    sdo.SetString(8, 0x3001, 1, "a,b, c");
    sd.DataMap[0][1] = TDataMap{8, 0x3002, 1, CanMapData::kTypeHex, "raw"};
    sdo.SetObject(8, 0x3002, 1, {0x2C, 0x2C});
    sd.DataMap[0][2] = TDataMap{8, 0x3000, 1, 7, "x"};
    sdo.SetObject(8, 0x3000, 1, {0, 0, 0x20, 0x40});  // 2.5
    CanMapData map(sdo, sd, status);
    std::string canReply;
    map.GetCanMapData(canReply);
    // The text and hex slots 0 and 1 give empty items, so 2.5 stays at item 3 (slot 2 plus the
    // leading item). Thirty slots make 31 items, hence 3 + 27 commas.
    EXPECT_EQ(canReply, ",,,2.5" + std::string(27, ','));
    std::string reply = "0,123.4";
    map.MergeCanMapData(reply);
    // Only the numeric slot is merged: mask 0 gains bit 2, giving 4.
    EXPECT_EQ(reply, "4,123.4,2.5");
    // The data-file fields still show the text.
    std::array<std::string, 30> fields;
    map.GetCanMapData(true, 0x3u, fields);
    EXPECT_EQ(fields[0], "'a,b, c'");
    EXPECT_EQ(fields[1], "'2C2C'");
}

}  // namespace
}  // namespace vsm::test
