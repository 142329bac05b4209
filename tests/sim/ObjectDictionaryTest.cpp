/*
 * Tests `ObjectDictionary`'s encoding of numbers and the SDO rules it applies to entries added to
 * an instance, along with its read and write hooks. Numbers are encoded little-endian at their
 * type's width and decoded back. `Read` and `Write` return an `SdoAbort` that is None on success,
 * and `Get` and `GetString` show what was stored.
 */
#include <gtest/gtest.h>

#include "sim/ObjectDictionary.h"

namespace vsm::sim {
namespace {

// For example, 9966 is 0x000026EE, which becomes EE 26 00 00. The float 1.5 is 0x3FC00000, and the
// double is 0x3FF8000000000000. Every value here round-trips through `Decode<double>` exactly.
TEST(ObjectDictionary, NumbersTravelLittleEndianInTheirTypesSize) {
    struct Case {
        DataType type;
        double value;
        Bytes bytes;
    };
    const Case cases[] = {
        {DataType::U8, 200, {200}},
        {DataType::I8, -2, {0xFE}},
        {DataType::U16, 0x1234, {0x34, 0x12}},
        {DataType::I16, -2, {0xFE, 0xFF}},
        {DataType::U32, 9966, {0xEE, 0x26, 0, 0}},
        {DataType::I32, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {DataType::F32, 1.5, {0, 0, 0xC0, 0x3F}},
        {DataType::F64, 1.5, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {DataType::Boolean, 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ObjectDictionary::Encode(c.type, c.value), c.bytes);
        EXPECT_EQ(ObjectDictionary::Decode<double>(c.type, c.bytes), c.value);
    }
    // Decoding fewer bytes than the type's width throws `logic_error`.
    EXPECT_THROW(ObjectDictionary::Decode<int>(DataType::U16, Bytes{1}), std::logic_error);
}

// Each case starts from the entries added above, and the writes that succeed change later state.
// The write-only {1, 2, 3, 4} is stored as 0x04030201. Lengths are checked against the type's size
// in both directions, while a Domain accepts any length up to its `maxSize`. The value 2 is
// refused for Boolean, and strings added with `AddString` are read-only.
TEST(ObjectDictionary, SdoAccessFollowsTheRulesAndSizes) {
    ObjectDictionary od;
    od.AddValue(0x2000, 0, DataType::U8, Access::ReadOnly, 7u);
    od.AddValue(0x2001, 1, DataType::U16, Access::ReadWrite, 0u);
    od.AddValue(0x2002, 0, DataType::U32, Access::WriteOnly, 0u);
    od.AddValue(0x2003, 0, DataType::Boolean, Access::ReadWrite, 0u);
    od.AddString(0x1008, 0, "Name");
    od.Add(0x2100, 0, DataType::Domain, Access::ReadWrite).maxSize = 4;
    struct Case {
        const char* what;
        bool write;
        std::uint16_t index;
        std::uint8_t sub;
        Bytes data;
        SdoAbort expected;
    };
    const Case cases[] = {
        {"read read-only", false, 0x2000, 0, {}, SdoAbort::None},
        {"write read-only", true, 0x2000, 0, {1}, SdoAbort::ReadOnly},
        {"read write-only", false, 0x2002, 0, {}, SdoAbort::WriteOnly},
        {"write write-only", true, 0x2002, 0, {1, 2, 3, 4}, SdoAbort::None},
        {"missing object", false, 0x3000, 0, {}, SdoAbort::NoObject},
        {"missing sub-index", true, 0x2001, 2, {1, 2}, SdoAbort::NoSubindex},
        {"too short", true, 0x2001, 1, {1}, SdoAbort::LengthTooLow},
        {"too long", true, 0x2001, 1, {1, 2, 3}, SdoAbort::LengthTooHigh},
        {"boolean 2", true, 0x2003, 0, {2}, SdoAbort::InvalidValue},
        {"domain within its size", true, 0x2100, 0, {1, 2, 3, 4}, SdoAbort::None},
        {"domain beyond its size", true, 0x2100, 0, {1, 2, 3, 4, 5}, SdoAbort::LengthTooHigh},
        {"string is read-only", true, 0x1008, 0, {'X'}, SdoAbort::ReadOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        EXPECT_EQ(c.write ? od.Write(c.index, c.sub, c.data) : od.Read(c.index, c.sub, out),
                  c.expected);
    }
    EXPECT_EQ(od.Get<std::uint32_t>(0x2002, 0), 0x04030201u);
    EXPECT_EQ(od.Get<int>(0x2001, 1), 0) << "refused writes change nothing";
    EXPECT_EQ(od.GetString(0x1008, 0), "Name");
}

// The OnRead hook runs on every `Read` and may replace the value. The replacement is stored, so
// after two reads `Get` returns 2.
TEST(ObjectDictionary, HooksRefreshRefuseAndAct) {
    ObjectDictionary od;
    int reads = 0;
    od.AddValue(0x2003, 0, DataType::U8, Access::ReadOnly, 0u);
    od.OnRead(0x2003, 0, [&](Bytes& v) {
        v = {static_cast<std::uint8_t>(++reads)};
        return SdoAbort::None;
    });
    od.AddValue(0x6000, 1, DataType::U8, Access::ReadWrite, 0u);
    // The OnWrite hook sees the incoming bytes before they are stored. Any result other than None
    // refuses the write and leaves the old value in place.
    od.OnWrite(0x6000, 1, [](std::span<const std::uint8_t> v) {
        return v[0] > 2 ? SdoAbort::ValueTooHigh : SdoAbort::None;
    });
    Bytes out;
    ASSERT_EQ(od.Read(0x2003, 0, out), SdoAbort::None);
    ASSERT_EQ(od.Read(0x2003, 0, out), SdoAbort::None);
    EXPECT_EQ(out, Bytes{2});
    EXPECT_EQ(od.Get<int>(0x2003, 0), 2) << "the refreshed value is kept";
    const std::uint8_t three = 3, one = 1;
    EXPECT_EQ(od.Write(0x6000, 1, std::span(&three, 1)), SdoAbort::ValueTooHigh);
    EXPECT_EQ(od.Get<int>(0x6000, 1), 0);
    EXPECT_EQ(od.Write(0x6000, 1, std::span(&one, 1)), SdoAbort::None);
    EXPECT_EQ(od.Get<int>(0x6000, 1), 1);
}

}  // namespace
}  // namespace vsm::sim
