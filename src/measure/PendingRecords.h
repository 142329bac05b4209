/*
 * Declares a complex value and the setup, data and results records of one moment measurement,
 * gathered in TVsmMeasurement. Readings start as NO_VALUE, so a field that was never filled can be
 * told apart from a measured zero.
 */
#pragma once

// Stand-in for the measurement records until they are merged: the fields the
// measurement thread fills and reads, under their own names.

#include <cstdint>
#include <string>

#include "controller/IControllerChannel.h"
#include "core/NoValue.h"

namespace vsm {

// Both parts start as NO_VALUE, so a default-constructed value reads as unmeasured rather than as
// zero.
struct TComplex {
    double R = NO_VALUE;
    double I = NO_VALUE;
};

struct TMeasurementSetup {
    std::int32_t fMeasureType = 1;
    std::int32_t fDataFlags = 7;
    std::int32_t fVmapFlags = 0;
    double fDuration = 0;
    double fInterval = 0;
    double fFrequency = 0;
    double fAmplitude = 0;
    double fAutorangeMode = 2;
    double fFixedGain = 0;
};

struct TMeasurementData {
    bool fValid = false;
    double fTime = NO_VALUE;
    double fTemperature = NO_VALUE;
    double fField = NO_VALUE;
    double fPosition = NO_VALUE;
    std::int32_t fVsmStatus = 0;
    std::int32_t fRailStatus = 0;
    std::int32_t fFluxStatus = 0;
    std::int32_t fMotorStatus = 0;
    // The counts start at -99999999 rather than 0, so an unfilled count is distinct from zero
    // cycles averaged.
    std::int32_t fCount = -99999999;
    std::int32_t fCycles = -99999999;
    double fFrequency = NO_VALUE;
    TComplex fSignal, fSignal2;
    double fSignalRI = NO_VALUE;
    TComplex fSignal_ch2, fSignal2_ch2;
    double fSignalRI_ch2 = NO_VALUE;
    TComplex fAmplitude, fAmplitude2;
    double fAmplitudeRI = NO_VALUE;
    TFields fCryxFields1 = MakeNoFields();
    TFields fCryxFields2 = MakeNoFields();
    double fCryxSysPres = NO_VALUE;
    double fCurrentPP = NO_VALUE;
    double fCurrent = NO_VALUE;
    double fGain = 0;
    double fADC = NO_VALUE;
    double fVPPC = 0;

    // Fills every item of a TFields with NO_VALUE; both the start and end readings of the window
    // begin this way.
    static TFields MakeNoFields() {
        TFields f;
        f.fill(NO_VALUE);
        return f;
    }
};

struct TMeasurementResults {
    bool fValid = false;
    std::string fComment;
    double fMoment = NO_VALUE;
    double fSysTemperature = NO_VALUE;
    // The three status values start at 0, unlike the readings above, which start at NO_VALUE.
    double fTempStat = 0, fFieldStat = 0, fChamberStat = 0;
};

class TVsmMeasurement {
  public:
    double fCenter = NO_VALUE;
    TMeasurementSetup fMeasureSetup;
    TMeasurementData fMeasureData;
    TMeasurementResults fMeasureResults;
    bool fInteractive = true;
};

}  // namespace vsm
