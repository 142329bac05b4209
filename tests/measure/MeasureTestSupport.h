#pragma once

#include <string>
#include <vector>

#include "config/SystemSettings.h"
#include "config/calibration/CalibrationRecords.h"
#include "measure/MeasurementRecords.h"

namespace vsm::test {

// A calibration whose every factor is 1: no delays, rolls far above the
// frequency, unit gains, no shrinkage, image ratio 1, a moment calibration
// of 1, an amplitude table that cannot be interpolated.
inline TCalibrationRecords UnitCalibration() {
    TCalibrationRecords cal;
    cal.Vsm.Gain.fill(1);
    cal.Vsm.Gain_ch2.fill(1);
    cal.Vsm.Roll.fill(1e30);
    cal.Vsm.Roll_ch2.fill(1e30);
    cal.Vsm.SystemGain = cal.Vsm.SystemGain_ch2 = 1;
    cal.Vsm.SystemRoll = cal.Vsm.SystemRoll_ch2 = 1e30;
    cal.Vsm.MaxGain = 4;
    cal.Preamp.Roll = cal.Preamp.Roll_ch2 = 1e30;
    cal.Coil.MomentCalFactor = cal.Coil.MomentCalFactor_ch2 = 1;
    cal.Coil.ImageMean = 600;
    cal.Coil.ImageRatio = 1;
    cal.Coil.ImageRRR = 33;
    cal.Coil.SampleOffset = NO_VALUE;
    cal.Motor.MassMagnet = 1;  // no armature mass: no amplitude correction
    return cal;
}

// A calibration with every factor of the chain away from 1; the expected
// results of tests were computed from the formulas by a separate program.
inline TCalibrationRecords ChainCalibration() {
    TCalibrationRecords cal;
    cal.Motor.Resonance = 10;
    cal.Motor.MassArmature = 1;
    cal.Motor.MassMagnet = 99;
    cal.Motor.ForceCoeff = 2.5;
    TCoilCalibration& c = cal.Coil;
    c.Delay = 1e-4;
    c.Delay_ch2 = 2e-4;
    c.MomentCalFactor = 7200;
    c.MomentCalFactor_ch2 = 7000;
    c.Shrinkage = 1;
    c.ImageMean = 600;
    c.ImageRatio = 1.5;
    c.ImageRRR = 33;
    c.CoilID = 3.94;
    c.CoilOD = 6.99;
    c.CoilWidth = 1.78;
    c.CoilCC = 8.89;
    c.AmplitudeCorrection.MarkFitted();
    c.SampleOffset = NO_VALUE;
    TVsmCalibration& v = cal.Vsm;
    v.Gain = {1, 1.01, 1.02, 1.03, 1.04};
    v.Roll = {5000, -6000, 7000, 8000, 9000};
    v.Delay = {1e-5, 2e-5, 3e-5, 4e-5, 5e-5};
    v.Gain_ch2 = {1, 0.99, 0.98, 0.97, 0.96};
    v.Roll_ch2 = {5500, 6500, -7500, 8500, 9500};
    v.Delay_ch2 = {1.5e-5, 2.5e-5, 3.5e-5, 4.5e-5, 5.5e-5};
    v.SystemGain = 0.98;
    v.SystemRoll = 20000;
    v.SystemDelay = 3e-5;
    v.SystemGain_ch2 = 0.97;
    v.SystemRoll_ch2 = 25000;
    v.SystemDelay_ch2 = 4e-5;
    v.XPhaseM = 0.01;
    v.XPhaseB = 0.5;
    v.MaxGain = 3;
    cal.Preamp.Roll = 30000;
    cal.Preamp.Delay = 2e-6;
    cal.Preamp.Roll_ch2 = -35000;
    cal.Preamp.Delay_ch2 = 3e-6;
    return cal;
}

// The window the chain calibration's expected results belong to.
inline TVsmMeasurement ChainWindow() {
    TVsmMeasurement m;
    TMeasurementData& d = m.fMeasureData;
    d.fValid = true;
    d.fTime = 1234.5;
    d.fFrequency = 40;
    d.fGain = 1.95;
    d.fVPPC = 256;
    d.fSignal = {1e-4, 2e-3};
    d.fSignal2 = {2e-8, 4.1e-6};
    d.fSignalRI = 0;
    d.fSignal_ch2 = {5e-5, -1e-3};
    d.fSignal2_ch2 = {3e-9, 1.02e-6};
    d.fSignalRI_ch2 = 0;
    d.fAmplitude = {1.9, 0.6};
    d.fAmplitude2 = {3.62, 0.37};
    d.fAmplitudeRI = 0;
    d.fCryxFields1[FieldIndex::Time] = 1230;
    d.fCryxFields2[FieldIndex::Time] = 1239;
    d.fCryxFields1[FieldIndex::Status] = 0x21;
    d.fCryxFields2[FieldIndex::Status] = 0x31;
    d.fCryxFields1[FieldIndex::Temperature] = 10.0;
    d.fCryxFields2[FieldIndex::Temperature] = 10.2;
    d.fCryxFields1[FieldIndex::Field] = 9990;
    d.fCryxFields2[FieldIndex::Field] = 10010;
    d.fTemperature = 10.1;
    d.fField = 10000;
    d.fPosition = 35.5;
    d.fCount = 40;
    d.fCycles = 40;
    d.fCurrent = 0.2;
    d.fCurrentPP = 0.5;
    d.fCryxSysPres = 0.01;
    return m;
}

// Splits a line at every ",".
inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ',')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

}  // namespace vsm::test
