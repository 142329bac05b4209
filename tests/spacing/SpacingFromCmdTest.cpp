/*
 * Checks DeriveSpacing, which fills a FieldSpacing or TemperatureSpacing from a hysteresis
 * command, counts the run and copies the derived values back into the command. A refused command
 * keeps the derived fields it was built with. A temperature command has a timed flag left over
 * from an earlier run cleared.
 */
#include <gtest/gtest.h>

#include "measure/SpacingFromCmd.h"
#include "sequence/SequenceDefaults.h"

namespace vsm::test {
namespace {

TEST(SpacingFromCmd, FieldCommandReceivesTheDerivedFields) {
    THysteresisFieldCmd cmd(SequenceDefaults{});
    cmd.MeasureType = 1;
    FieldSpacing spacing;
    const SpacingCount count = DeriveSpacing(cmd, spacing);
    ASSERT_TRUE(count.Ok()) << count.Error;
    EXPECT_EQ(count.Count, 61);
    EXPECT_EQ(cmd.HysQuadCount, 25);
    // On the command, HysHoIx is read through a method rather than a field.
    EXPECT_EQ(cmd.HysHoIx(), 13);
    EXPECT_EQ(cmd.KeepRatio, 100);
    EXPECT_EQ(cmd.HysEndFieldN, 4);
    EXPECT_EQ(cmd.HysEndFields[2], -5000);
    // The filled spacing is used directly with GetFieldFromIx, with the count DeriveSpacing
    // returned.
    EXPECT_EQ(GetFieldFromIx(spacing, 37, count.Count), -5000);
}

TEST(SpacingFromCmd, RefusedCommandKeepsItsFields) {
    THysteresisFieldCmd cmd(SequenceDefaults{});
    cmd.HysEnd = 12;
    FieldSpacing spacing;
    const SpacingCount count = DeriveSpacing(cmd, spacing);
    EXPECT_EQ(count.Error, "Moment vs Field: end boundary 12 is outside 1 to 8");
    // A freshly built command has zero derived counts, and the refusal leaves them at zero.
    EXPECT_EQ(cmd.HysQuadCount, 0);
    EXPECT_EQ(cmd.HysEndFieldN, 0);
}

TEST(SpacingFromCmd, TemperatureCommandReceivesTheDerivedFields) {
    THysteresisTemprCmd cmd(SequenceDefaults{});
    cmd.MeasureType = 2;
    cmd.EndTempr = 10;
    cmd.HysTimedContraint = true;  // from an earlier run
    TemperatureSpacing spacing;
    const SpacingCount count = DeriveSpacing(cmd, spacing);
    ASSERT_TRUE(count.Ok()) << count.Error;
    EXPECT_EQ(count.Count, 25);
    // The flag set before the call is cleared, so DeriveSpacing recomputes it rather than keeping
    // the old value.
    EXPECT_FALSE(cmd.HysTimedContraint);
    EXPECT_EQ(cmd.HysEndFields[1], 10);
    EXPECT_EQ(cmd.KeepRatio, 100);
    // The last of the 25 points equals EndTempr, which is also the second turning point.
    EXPECT_EQ(GetFieldFromIx(spacing, 25, 25), 10);
}

}  // namespace
}  // namespace vsm::test
