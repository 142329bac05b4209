// Positioning through the motor module class against the emulated motor: the
// emulated instrument's geometry is the ground truth.

#include <gtest/gtest.h>

#include "tests/positioning/EmulatedRig.h"

namespace vsm::test {
namespace {

TEST(EmulatedMotor, TouchdownThenMoveToTheCenterPutsTheSampleAtTheCoilCentre) {
    EmulatedRig rig;
    ASSERT_EQ(rig.BringUp(), 0);
    double center = NO_VALUE;
    ASSERT_EQ(rig.positioning->Touchdown(center), 0) << [&] {
        std::string t;
        for (const auto& l : rig.recorder.Lines()) t += l.text + "\n";
        return t;
    }();
    ASSERT_EQ(rig.positioning->MoveToPosition(center), 0);
    EXPECT_NEAR(rig.SampleFromCoilCentre(), 0, 0.1);
}

}  // namespace
}  // namespace vsm::test
