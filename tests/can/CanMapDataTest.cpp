// The data-map channels: decoding by type and the merge into a "GETDAT?" reply.

#include <gtest/gtest.h>

#include "can/CanMapData.h"
#include "config/SystemSettings.h"
#include "tests/can/FakeSdoAccess.h"

namespace vsm::test {
namespace {

TEST(CanMapData, DecodesByTypeAndMerges) {
    struct Case {
        int type;
        FakeSdoAccess::Bytes bytes;
        const char* field;
    };
    FakeSdoAccess sdo;
    TSystemData sd;
    CanMapData map(sdo, sd);
    for (const Case& c : {Case{2, {0xFF, 0xFF}, "65535"}, Case{5, {0xFF, 0xFF}, "-1"},
                          Case{6, {0xFE, 0xFF, 0xFF, 0xFF}, "-2"}, Case{1, {0x80}, "128"},
                          Case{7, {0, 0, 0x20, 0x40}, "2.5"}, Case{9, {'a', 'b'}, "'ab'"},
                          Case{10, {0x01, 0xAB}, "'01AB'"}, Case{2, {1, 2, 3}, ""}}) {
        sd.DataMap[0][2] = TDataMap{8, 0x3000, 1, c.type, "x"};
        sdo.SetObject(8, 0x3000, 1, c.bytes);
        std::array<std::string, 30> fields;
        EXPECT_EQ(map.GetCanMapData(true, 0xFFFFFFFFu, fields), 0);
        EXPECT_EQ(fields[2], c.field) << c.type;
    }
    sd.DataMap[0][2] = TDataMap{8, 0x3000, 1, 7, "x"};
    sdo.SetObject(8, 0x3000, 1, {0, 0, 0x20, 0x40});  // 2.5
    std::string reply = "5,123.4,1.0,2.0";
    map.MergeCanMapData(reply);
    EXPECT_EQ(reply, "5,123.4,1,2.5");
}

TEST(CanMapData, MergeTable) {
    struct Case {
        const char* can;
        const char* controller;
        const char* merged;
    };
    for (const Case c : {Case{",,,7", "5,123.4,1.0,2.0", "5,123.4,1,7"},
                         Case{",,8", "5,123.4,1.0,2.0", "7,123.4,1,8,2"},
                         Case{"99,,,;x", "1,10,3", "1,99,3"}, Case{"", "0,10", "0,10"}}) {
        std::string reply = c.controller;
        EXPECT_EQ(CanMapData::MergeCanMapData(c.can, reply), 0);
        EXPECT_EQ(reply, c.merged) << c.can << " | " << c.controller;
    }
}

}  // namespace
}  // namespace vsm::test
