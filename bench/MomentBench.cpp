// Each measurement computes its moment and formats its data line on the
// measurement thread; together they must cost well under 1 % of the shortest
// averaging window (0.1 s), that is under 1 ms.
#include <benchmark/benchmark.h>

#include "measure/ComputeResults.h"
#include "measure/DataFileFormat.h"

namespace {

// The costly path: the fitted amplitude correction (128 coil evaluations),
// angle tables and two axes.
vsm::TCalibrationRecords Calibration() {
    // Every record starts from its default, and only the fields set here differ from it.
    vsm::TCalibrationRecords cal;
    cal.Motor = {};
    cal.Motor.Resonance = 10;
    cal.Motor.MassArmature = 1;
    cal.Motor.MassMagnet = 99;
    cal.Motor.ForceCoeff = 2.5;
    vsm::TCoilCalibration& c = cal.Coil;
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
    // Marking the amplitude correction as fitted makes the moment take the costly path the comment
    // above describes.
    c.AmplitudeCorrection.MarkFitted();
    c.SampleOffset = 35;
    // Each correction table is parsed from comma-separated text, with three pairs of values per
    // table.
    c.korrM1.Parse("-10,1.02,0,1.01,10,1.02");
    c.korrTheta1.Parse("-10,3,0,2,10,3");
    c.korrM2.Parse("-10,0.98,0,0.99,10,0.98");
    c.korrTheta2.Parse("-10,-2,0,-1,10,-2");
    // Every entry of the per-range gain, roll and delay arrays gets the same value, so the result
    // does not depend on which range is picked.
    cal.Vsm.Gain.fill(1.01);
    cal.Vsm.Gain_ch2.fill(0.99);
    cal.Vsm.Roll.fill(5000);
    cal.Vsm.Roll_ch2.fill(6000);
    cal.Vsm.Delay.fill(1e-5);
    cal.Vsm.Delay_ch2.fill(2e-5);
    cal.Vsm.SystemGain = cal.Vsm.SystemGain_ch2 = 0.98;
    cal.Vsm.SystemRoll = cal.Vsm.SystemRoll_ch2 = 20000;
    cal.Vsm.MaxGain = 3;
    cal.Preamp.Roll = cal.Preamp.Roll_ch2 = 30000;
    return cal;
}

// Builds one valid two-channel window at time `t`; both field arrays are offset by `t`, and the
// second sits 0.1 above the first, e.g. with i = 2 and t = 1000 they hold 1003 and 1003.1.
vsm::TVsmMeasurement Window(double t) {
    vsm::TVsmMeasurement m;
    vsm::TMeasurementData& d = m.fMeasureData;
    d.fValid = true;
    d.fTime = t;
    d.fFrequency = 40;
    d.fGain = 2;
    d.fVPPC = 256;
    d.fSignal = {1e-4, 2e-3};
    d.fSignal2 = {2e-8, 4.1e-6};
    d.fSignal_ch2 = {5e-5, -1e-3};
    d.fSignal2_ch2 = {3e-9, 1.02e-6};
    d.fAmplitude = {1.9, 0.6};
    d.fAmplitude2 = {3.62, 0.37};
    for (std::size_t i = 0; i < d.fCryxFields1.size(); ++i) {
        d.fCryxFields1[i] = 1.5 * static_cast<double>(i) + t;
        d.fCryxFields2[i] = 1.5 * static_cast<double>(i) + t + 0.1;
    }
    d.fTemperature = 10.1;
    d.fField = 10000;
    d.fPosition = 35.5;
    d.fCount = d.fCycles = 40;
    d.fCurrent = 0.2;
    d.fCurrentPP = 0.5;
    d.fCryxSysPres = 0.01;
    return m;
}

// Fixed motor readings, and all 30 mapped fields set to "1.25", so formatting the line has text in
// every column.
struct Readings final : vsm::IDataLineReadings {
    double MotorCurrent() override { return 0.25; }
    double MotorTemperature() override { return 31.5; }
    double MotorHeatsinkTemperature() override { return 40; }
    double MotorBoardTemperature() override { return 45; }
    void MapValues(bool, std::uint32_t, std::array<std::string, 30>& fields) override {
        for (auto& f : fields) f = "1.25";
    }
};

// `twoAxis` goes into the system data as 0 or 1, which picks one or two axes; `platform` only
// changes how the line is formatted.
void Measurement(benchmark::State& state, vsm::Platform platform, double twoAxis) {
    vsm::TSystemData sys;
    sys.TwoAxis = twoAxis;
    sys.ShowDiag = 1;
    vsm::TCalibrationRecords cal = Calibration();
    vsm::TMomentComments comments;
    // The moment and line contexts are built once, outside the loop, so their cost is not timed.
    const vsm::TMomentContext ctx{sys, cal, comments, 0, {}};
    Readings readings;
    const vsm::TDataLineContext lineCtx{platform, sys, false};
    const vsm::TVsmMeasurement window = Window(1000);
    for (auto _ : state) {
        // A copy of a fresh window: ComputeResults is meant once per window.
        vsm::TVsmMeasurement m = window;
        // Set again before each pass so every pass starts from the same value, whatever an earlier
        // pass left in it.
        comments.SampleOffsetComment = 1;
        // DoNotOptimize keeps both results so neither call can be dropped as unused.
        benchmark::DoNotOptimize(vsm::ComputeResults(m, ctx));
        benchmark::DoNotOptimize(vsm::FormatDataLine(m, lineCtx, readings));
    }
}

void BM_MeasurementOneAxisCryx(benchmark::State& state) {
    Measurement(state, vsm::Platform::Cryx, 0);
}
void BM_MeasurementTwoAxisCryx(benchmark::State& state) {
    Measurement(state, vsm::Platform::Cryx, 1);
}
void BM_MeasurementTwoAxisBenchex(benchmark::State& state) {
    Measurement(state, vsm::Platform::Benchex, 1);
}

}  // namespace

BENCHMARK(BM_MeasurementOneAxisCryx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasurementTwoAxisCryx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasurementTwoAxisBenchex)->Unit(benchmark::kMicrosecond);
