#pragma once

#include <algorithm>

namespace vsm::sim {

// The emulated instrument's fixed geometry, in millimetres. Heights are
// measured upwards from the chamber bottom ("instrument frame"); the motor's
// own coordinates are independent of it (the option redefines their origin).
// The defaults agree with the example calibration (examples/calibration): the
// coil file's CENTER and SAMPLE_OFFSET, and a travel that holds the motor
// file's default limits (Z_MAX 65, DZ_MAX 66).
struct InstrumentGeometry {
    // The armature's travel between its bottom and top end stops.
    double travelMm = 66.0;
    // Depth of the chamber bottom below the rod's lower end (where the holder
    // is clipped on) with the armature on its bottom stop.
    double chamberBottomMm = 22.0;
    // From the rod's lower end to the bottom of the sample holder. A holder
    // longer than chamberBottomMm rests on the chamber bottom before the
    // armature reaches its bottom stop; 0 is a rod without holder.
    double holderLengthMm = 30.0;
    // The pick-up coils' centre above the chamber bottom (coil file CENTER).
    double coilCentreMm = 40.35;
    // The sample above the bottom of its holder (coil file SAMPLE_OFFSET).
    double sampleOffsetMm = 35.0;

    // The holder bottom's height for an armature `armatureMm` above its bottom
    // stop, ignoring the chamber bottom (negative: it would be below it).
    double FreeHolderHeightMm(double armatureMm) const {
        return armatureMm - holderLengthMm + chamberBottomMm;
    }
    // The lowest armature position the rod can reach: the holder on the
    // chamber bottom, or the bottom stop when the holder is short.
    double LowestArmatureMm() const {
        return std::clamp(holderLengthMm - chamberBottomMm, 0.0, travelMm);
    }
    // The holder bottom's height, never below the chamber bottom.
    double HolderHeightMm(double armatureMm) const {
        return std::max(FreeHolderHeightMm(armatureMm), 0.0);
    }
    // How far the sample sits above the coil centre (negative: below) when
    // the holder bottom is `holderHeightMm` above the chamber bottom.
    double SampleAboveCoilCentreMm(double holderHeightMm) const {
        return holderHeightMm + sampleOffsetMm - coilCentreMm;
    }
};

}  // namespace vsm::sim
