/*
 * Converts one averaged lock-in window into calibrated magnetic moments. The motor's amplitude
 * phasor is corrected first. Each channel's hardware factor is built from coil delay, crossover,
 * preamplifier and board calibrations, and together with amplitude, frequency and the moment
 * calibration it gives a factor that turns signal into raw moment. Shrinkage and image factors
 * then correct that moment; in two-axis mode the channels' sum and difference become X and Y,
 * followed by an angle correction. Standard deviations, comments, temperature and field ranges and
 * forces fill the rest of the record. Every stage can be traced as phasor lines when debug bit 0
 * is set and a trace sink exists.
 */
#include "measure/ComputeResults.h"

#include <array>
#include <charconv>
#include <cmath>

#include "measure/MomentHelpers.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace {

// The amplitude phasor used when the motor barely moves.
constexpr TComplex kNominalAmplitude{0.039836, 0.010352};
constexpr double kMinAmplitude = 0.04;  // mm
constexpr double kDegree = 0.017453292519943295;

// Four significant digits in general format. to_chars writes no terminator, so the string ends at
// the returned pointer.
std::string FormatG4(double v) {
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general, 4);
    return {buf.data(), res.ptr};
}

// `v`, or NO_VALUE when it could not be computed.
double Checked(double v, bool computable) {
    // NaN and infinities also become NO_VALUE, as does any value when the window is not
    // computable.
    return computable && std::isfinite(v) ? v : NO_VALUE;
}

TComplex Checked(TComplex z, bool computable) {
    // One non-finite part discards the whole phasor.
    if (!computable || !std::isfinite(z.R) || !std::isfinite(z.I)) return kNoValueComplex;
    return z;
}

bool AllValid(std::initializer_list<double> values) {
    // Both the missing-value marker and non-finite numbers fail, so the deviation formulas never
    // see either.
    for (double v : values)
        if (!IsValid(v) || !std::isfinite(v)) return false;
    return true;
}

// sqrt(|1 - g/e^2| * a^2 + |a^2 - b|) * |K|, or NaN when a reading is missing.
double StdDev1(double a, double b, double e, double g, double absK) {
    if (!AllValid({a, b, e, g})) return std::nan("");
    // fabs keeps each term non-negative so rounding cannot give sqrt a negative argument. With e =
    // 0 the result turns infinite or NaN, and the caller's Checked turns that into NO_VALUE.
    return std::sqrt(std::fabs(1 - g / (e * e)) * a * a + std::fabs(a * a - b)) * absK;
}

double StdDev2(double a, double b, double c2, double d, double e, double g, double absK) {
    if (!AllValid({a, b, c2, d, e, g})) return std::nan("");
    return std::sqrt(std::fabs(a * a - b) + std::fabs(c2 * c2 - d) +
                     std::fabs(1 - g / (e * e)) * c2 * c2) *
           absK;
}

double UserOrTemperature(const TFields& fields, int userIndex) {
    // An index of 0 or out of range means no user item. A missing user reading also falls back to
    // the temperature field.
    if (userIndex > 0 && userIndex < static_cast<int>(fields.size())) {
        const double u = fields[static_cast<std::size_t>(userIndex)];
        if (IsValid(u)) return u;
    }
    return fields[FieldIndex::Temperature];
}

class Tracer {
  public:
    // Whether to trace is decided once at construction; when tracing is off the time text is not
    // kept.
    Tracer(const TMomentContext& ctx, std::string timeText)
        : ctx_(ctx),
          on_((ctx.system.DebugMode & 1) != 0 && ctx.trace),
          time_(on_ ? std::move(timeText) : std::string()) {}
    void operator()(int mode, const char* label, TComplex v) const {
        // Mode-2 lines are filtered further in TracePhasor.
        if (on_) TracePhasor(ctx_, time_, mode, label, v);
    }

  private:
    const TMomentContext& ctx_;
    bool on_;
    std::string time_;
};

// The sample temperature: the user temperature item's mean when it has
// one, else the system temperature.
double SampleTemperature(const TMeasurementData& d, int userIndex, double Tsys) {
    if (userIndex <= 0 || userIndex >= static_cast<int>(d.fCryxFields1.size())) return Tsys;
    const auto u = static_cast<std::size_t>(userIndex);
    const double t = Mean2(d.fCryxFields2[u], d.fCryxFields1[u]);
    return IsValid(t) ? t : Tsys;
}

struct Amplitude {
    TComplex A;       // corrected motor phasor
    TComplex N1, N2;  // the signals normalized by the motor's phase
};

Amplitude CorrectedAmplitude(const TMeasurementData& d, TCalibrationRecords& cal,
                             const Tracer& trace) {
    const double f = d.fFrequency;
    Amplitude out{d.fAmplitude, d.fSignal, d.fSignal_ch2};
    trace(1, "Raw Signal", d.fSignal);
    trace(2, "Raw Signal ch2", d.fSignal_ch2);
    trace(1, "Raw Amplitude", out.A);
    const double absA = out.A.Abs();
    // A zero amplitude is kept as it is instead of being divided by zero.
    const TComplex unit = absA == 0 ? out.A : out.A * (1 / absA);
    trace(1, "Unit Amplitude", unit);
    // Below 0.04 mm the measured phasor is replaced by the nominal one. The signals then stay
    // unnormalized, so N1 and N2 hold the raw signals.
    if (absA < kMinAmplitude) {
        out.A = kNominalAmplitude;
    } else {
        // Dividing by a unit phasor subtracts the motor's phase without changing the signal's
        // magnitude.
        out.N1 = d.fSignal / unit;
        out.N2 = d.fSignal_ch2 / unit;
        trace(1, "Normalized Signal", out.N1);
        trace(2, "Normalized Signal ch2", out.N2);
    }
    const TComplex AC = AmplitudeCorrectionFactor(cal.Motor, f);
    trace(1, "Amplitude correction", AC);
    out.A = AC * out.A;
    trace(1, "A x Amplitude", out.A);
    // The coil's signal correction depends on the corrected amplitude's magnitude and is purely
    // real.
    const TComplex SC{SignalCorrection(cal.Coil, out.A.Abs()), 0};
    trace(1, "Signal Correction", SC);
    out.A = out.A * SC;
    trace(1, "S x Amplitude", out.A);
    return out;
}

// The coil, crossover, preamplifier and detection board factors of each
// channel.
struct Hardware {
    TComplex H1, H2;
};

Hardware HardwareFactors(const TMeasurementData& d, const TMomentContext& ctx,
                         const Tracer& trace) {
    const TCalibrationRecords& cal = ctx.calibration;
    const double f = d.fFrequency;
    const TComplex X1 = DelayFactor(cal.Coil.Delay, f);
    const TComplex X2 = DelayFactor(cal.Coil.Delay_ch2, f);
    trace(1, "Coil", X1);
    trace(2, "Coil ch2", X2);
    TComplex CX{1, 0};
    // Only when the system does not set VsmCrossover is the crossover factor computed and divided
    // out of both channels below; otherwise it stays 1.
    if (!ctx.system.VsmCrossover) {
        CX = CrossoverFactor(cal.Vsm, f, d.fVPPC);
        trace(1, "Coil Crossover", CX);
    }
    const TComplex P1 = PreampFactor(cal.Preamp.Roll, cal.Preamp.Delay, f);
    const TComplex P2 = PreampFactor(cal.Preamp.Roll_ch2, cal.Preamp.Delay_ch2, f);
    trace(1, "Preamp", P1);
    trace(2, "Preamp ch2", P2);
    const TComplex B1 = BoardFactor(cal.Vsm, 1, d.fGain, f);
    const TComplex B2 = BoardFactor(cal.Vsm, 2, d.fGain, f);
    trace(1, "Board", B1);
    trace(2, "Board2 ch2", B2);
    // Each channel's factor is board × preamp × coil delay, all taken at the window's frequency.
    Hardware hw{B1 * P1 * X1, B2 * P2 * X2};
    if (!ctx.system.VsmCrossover) {
        hw.H1 = hw.H1 / CX;
        hw.H2 = hw.H2 / CX;
    }
    trace(1, "Hardware", hw.H1);
    trace(2, "Hardware ch2", hw.H2);
    return hw;
}

// Two axes: the moments parallel and perpendicular to the sample axis, and
// their corrections by the coil set's angle tables at position 0.
void AngleCorrection(TMeasurementResults& r, double mx, double my, double alpha, bool computable,
                     TCoilCalibration& coil, const Tracer& trace) {
    const double s = std::sin(alpha);
    const double c = std::cos(alpha);
    trace(2, "Sin,Cos alpha", {s, c});
    double mxCorr = mx;
    double myCorr = my;
    // A rotation by alpha into the sample frame. With the alpha of 0 that ComputeResults passes,
    // mpar equals mx and mperp equals my.
    const double mpar = c * mx + s * my;
    const double mperp = -s * mx + c * my;
    trace(2, "Mpara,Mperp", {mpar, mperp});
    double mparCorr = mpar;
    double mperpCorr = mperp;
    double kM1 = 0;
    double kTheta1 = 0;
    double kM2 = 0;
    double kTheta2 = 0;
    // Stops at the first table that cannot be interpolated.
    if (coil.korrM1.Interpret(0, kM1) >= 0 && coil.korrTheta1.Interpret(0, kTheta1) >= 0 &&
        coil.korrM2.Interpret(0, kM2) >= 0 && coil.korrTheta2.Interpret(0, kTheta2) >= 0) {
        trace(2, "kM1,kTheta1", {kM1, kTheta1});
        trace(2, "kM2,kTheta2", {kM2, kTheta2});
        // Table angles are in degrees. With both angles 0 the correction reduces to scaling mpar
        // by kM1 and mperp by kM2.
        const double t1 = kTheta1 * kDegree;
        const double t2 = kTheta2 * kDegree;
        mparCorr = (std::cos(t2) * mpar + std::sin(t2) * mperp) / std::cos(t1 - t2) * kM1;
        mperpCorr = (std::cos(t1) * mperp - std::sin(t1) * mpar) / std::cos(t1 - t2) * kM2;
        trace(2, "MparaCorr,MperpCorr", {mparCorr, mperpCorr});
        // Rotating back by alpha gives the corrected X and Y. When any table fails, the
        // uncorrected values are stored as the corrected ones.
        mxCorr = c * mparCorr - s * mperpCorr;
        myCorr = s * mparCorr + c * mperpCorr;
        trace(2, "MxCorr,MyCorr", {mxCorr, myCorr});
    }
    r.fMxCorr = Checked(mxCorr, computable);
    r.fMyCorr = Checked(myCorr, computable);
    r.fMparallel = Checked(mpar, computable);
    r.fMperpend = Checked(mperp, computable);
    r.fMparallelCorr = Checked(mparCorr, computable);
    r.fMperpendCorr = Checked(mperpCorr, computable);
}

// The sample offset once per wake of the measurement thread (replacing any
// earlier text), then a pending touchdown position.
void AddComments(TMeasurementResults& r, const TMomentContext& ctx) {
    const double offset = ctx.calibration.Coil.SampleOffset;
    // Clearing the flag puts the offset on a single record. A missing offset leaves the flag set
    // for a later record.
    if (ctx.comments.SampleOffsetComment.load() == 1 && IsValid(offset)) {
        r.fComment = "sample offset = " + FormatGeneral(offset) + " mm";
        ctx.comments.SampleOffsetComment = 0;
    }
    // exchange reads and clears the pending touchdown in one step, so a value posted from another
    // thread is reported once.
    const double touchdown = ctx.comments.PendingTouchdown.exchange(NO_VALUE);
    if (IsValid(touchdown)) {
        if (!r.fComment.empty()) r.fComment += ' ';
        r.fComment += "touchdown = " + FormatGeneral(touchdown) + " mm";
    }
}

// Temperature (the user item where it has one) and field ranges of the window.
void WindowRanges(TMeasurementData& d, int userIndex) {
    const double t1 = UserOrTemperature(d.fCryxFields1, userIndex);
    const double t2 = UserOrTemperature(d.fCryxFields2, userIndex);
    d.fMinTemperature = Min2(t1, t2);
    d.fMaxTemperature = Max2(t1, t2);
    d.fMinField = Min2(d.fCryxFields1[FieldIndex::Field], d.fCryxFields2[FieldIndex::Field]);
    d.fMaxField = Max2(d.fCryxFields1[FieldIndex::Field], d.fCryxFields2[FieldIndex::Field]);
}

}  // namespace

std::string PhasorTraceLine(const std::string& timeText, const std::string& label, double a,
                            double b) {
    // Time "1.500", label "Coil" and values 1.5 and -0.25 give "1.500    Phasor, Coil, 1.5,
    // -0.25".
    return timeText + "    Phasor, " + label + ", " + FormatG4(a) + ", " + FormatG4(b);
}

void TracePhasor(const TMomentContext& ctx, const std::string& timeText, int mode,
                 const std::string& label, TComplex value) {
    if ((ctx.system.DebugMode & 1) == 0 || !ctx.trace) return;
    // Mode-2 lines are dropped unless TwoAxis is set.
    if (mode == 2 && ctx.system.TwoAxis == 0) return;
    ctx.trace(PhasorTraceLine(timeText, label, value.R, value.I));
}

int ComputeResults(TVsmMeasurement& m, const TMomentContext& ctx) {
    TMeasurementData& d = m.fMeasureData;
    TMeasurementResults& r = m.fMeasureResults;
    // An invalid window returns 1 and leaves the results untouched.
    if (!d.fValid) return 1;

    const bool twoAxis = ctx.system.TwoAxis != 0;
    const double f = d.fFrequency;
    // Without a vibration frequency volts do not turn into emu.
    const bool computable = IsValid(f) && std::isfinite(f) && f > 0;
    const double Tsys =
        Mean2(d.fCryxFields2[FieldIndex::Temperature], d.fCryxFields1[FieldIndex::Temperature]);
    const double Tsample = SampleTemperature(d, ctx.userTempIndex, Tsys);
    const double alpha = 0;  // no rotator reading is used

    const Tracer trace(ctx, FormatFixed(d.fTime, 3));
    trace(2, "Posn, Alpha ", {0, alpha});
    const Amplitude amp = CorrectedAmplitude(d, ctx.calibration, trace);
    const Hardware hw = HardwareFactors(d, ctx, trace);

    const TComplex F{f, 0};
    const TComplex S1 = d.fSignal;
    const TComplex S2 = d.fSignal_ch2;
    const TComplex MC1{ctx.calibration.Coil.MomentCalFactor, 0};
    const TComplex MC2{ctx.calibration.Coil.MomentCalFactor_ch2, 0};
    // K1 = H1 / A / F × MC1. A zero divisor yields 0 through TComplex division, so a missing
    // calibration gives a zero moment instead of stopping; a zero frequency is also marked not
    // computable.
    const TComplex K1 = hw.H1 / amp.A / F * MC1;
    TComplex MX;
    TComplex MY;
    if (!twoAxis) {
        trace(1, "Moment Calibration", MC1);
        // A single axis stores the same moment in both channels.
        MX = MY = K1 * S1;
        trace(1, "Moment raw ", MX);
    } else {
        trace(1, "Moment Calibration X", MC1);
        trace(2, "Moment Calibration Y", MC2);
        const TComplex K2 = hw.H2 / amp.A / F * MC2;
        // The raw signals, not the normalized ones: the amplitude phasor
        // carries the motor's phase in K1 and K2.
        MX = K1 * S1 + K2 * S2;
        MY = K1 * S1 - K2 * S2;
        trace(1, "Moment X raw", MX);
        trace(2, "Moment Y raw", MY);
    }
    r.fMomentRawRI = Checked(MX, computable);
    r.fMomentRawRI_ch2 = Checked(MY, computable);

    // Shrinkage follows the sample temperature, but the image factor uses the system temperature
    // and the field.
    const TComplex SH = ShrinkageFactor(ctx.calibration.Coil.Shrinkage, Tsample);
    const TComplex IM = ImageFactor(ctx.calibration.Coil, d.fField, Tsys, f);
    trace(1, "Shrinkage", SH);
    trace(1, "Image", IM);
    // Division by a zero image factor gives 0 rather than an infinite moment.
    MX = MX * SH / IM;
    MY = MY * SH / IM;
    if (!twoAxis) {
        trace(1, "Moment ", MX);
    } else {
        trace(1, "Moment X", MX);
        trace(2, "Moment Y", MY);
    }
    r.fMomentRI = Checked(MX, computable);
    r.fMomentRI_ch2 = Checked(MY, computable);

    // The moment is the imaginary part.
    const double mx = MX.I;
    const double my = MY.I;
    if (twoAxis) AngleCorrection(r, mx, my, alpha, computable, ctx.calibration.Coil, trace);

    trace(1, "Cycles,Actual", {static_cast<double>(d.fCount), static_cast<double>(d.fCycles)});

    // From the raw window values, before fSignal is replaced below. Both
    // channels use the channel-1 factor, as the instrument always has.
    const double absK1 = K1.Abs();
    const double sd1 = Checked(
        StdDev1(d.fSignal.I, d.fSignal2.I, d.fAmplitude.R, d.fAmplitude2.R, absK1), computable);
    const double sd2 = Checked(StdDev2(d.fSignal.I, d.fSignal2.I, d.fSignal_ch2.I, d.fSignal2_ch2.I,
                                       d.fAmplitude.R, d.fAmplitude2.R, absK1),
                               computable);

    // A window with no averaged cycles is still computed but marked invalid, and its standard
    // errors keep their earlier values.
    r.fValid = d.fCycles > 0;
    AddComments(r, ctx);

    r.fMoment = Checked(mx, computable);
    r.fMoment_ch2 = Checked(my, computable);
    // The quadrature moment is the negated real part of the corrected phasor.
    r.fMomentQ = Checked(-MX.R, computable);
    r.fMomentQ_ch2 = Checked(-MY.R, computable);
    d.fSignal = amp.N1;
    d.fSignal_ch2 = amp.N2;
    r.fMStdDev = sd1;
    r.fMStdDev_ch2 = sd2;
    if (d.fCycles > 0) {
        const double root = std::sqrt(static_cast<double>(d.fCycles));
        // For example, sd1 = 0.02 over 4 cycles gives a standard error of 0.01; a missing
        // deviation gives a missing error.
        r.fMStdErr = IsValid(sd1) ? sd1 / root : NO_VALUE;
        r.fMStdErr_ch2 = IsValid(sd2) ? sd2 / root : NO_VALUE;
    }

    WindowRanges(d, ctx.userTempIndex);
    const double forceCoeff = ctx.calibration.Motor.ForceCoeff;
    // Forces are written only when the matching current reading exists; otherwise the earlier
    // values remain.
    if (IsValid(d.fCurrentPP)) d.fForcePP = forceCoeff * d.fCurrentPP;
    if (IsValid(d.fCurrent)) d.fForce = forceCoeff * d.fCurrent;
    return 0;
}

}  // namespace vsm
