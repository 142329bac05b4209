/*
 * Models the measurement dialog without its window. Field texts are parsed and clamped against the
 * calibration's limits. Start runs a guard chain, then builds a MeasureRequest and hands it to
 * `startMeasurement`. Stop and Pause change the button state and set flags in the shared
 * MeasureControl. Results are kept in emu and reformatted through the unit factor on each display.
 * UpdateG recomputes the acceleration and maximum-moment estimates after UpdateAmplitude,
 * UpdateDialog and construction.
 */
#include "ui/MeasureDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/NoValue.h"
#include "core/RunState.h"
#include "measure/MeasureRunner.h"
#include "measure/MeasurementRecords.h"
#include "platform/MessageBoxes.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"

namespace vsm {

namespace {

// Output longer than 159 characters is cut off by snprintf, so a refusal text never overruns
// `buf`.
std::string Limits(const char* format, double lo, double hi) {
    char buf[160];
    // The formats are the fixed texts below, each with two numbers.
    std::snprintf(buf, sizeof buf, format, lo, hi);  // NOLINT(clang-diagnostic-format-nonliteral)
    return buf;
}

std::string General5(double v) {
    // The NO_VALUE sentinel shows as dashes, never as a number.
    return v == NO_VALUE ? "-----" : FormatGeneral(v, 5);
}

// Surrounding blanks are trimmed before parsing; text that does not parse gives nullopt.
std::optional<double> Read(const std::string& text) {
    return ParseDouble(Trim(text));
}

}  // namespace

// The estimates are filled at once from the default amplitude "2.0" and frequency "40". With an
// empty calibration the maximum moment is not finite and shows as dashes.
MeasureDialog::MeasureDialog(MeasureDialogInputs in) : in_(std::move(in)) {
    UpdateG();
}

void MeasureDialog::Refuse(const std::string& text) {
    in_.boxes.ShowMessageBox(BoxLevel::Warning, text, BoxButtons::Ok);
}

// An out-of-range value is clamped and still refused. For example, "5000" against 0 to 3600 shows
// the warning, selects the tab, focuses the field and returns 3600. Unreadable text returns
// nullopt after the same warning.
std::optional<double> MeasureDialog::Validate(const std::string& text, double lo, double hi,
                                              const char* format, std::optional<Tab> tab,
                                              Field field) {
    std::optional<double> v = Read(text);
    bool limited = false;
    if (v && *v < lo) v = lo, limited = true;
    if (v && *v > hi) v = hi, limited = true;
    if (!v || limited) {
        Refuse(Limits(format, lo, hi));
        if (tab) tab_ = *tab;
        focused_ = field;
        return limited ? v : std::nullopt;
    }
    return v;
}

// While Start is down the button acts as Stop (mode 0). Otherwise the guards run in order: ready
// state, centered sample, install wizard, sample queue, running measurement. The first that fails
// refuses with its message.
bool MeasureDialog::PressStart() {
    if (startDown_) {
        StopMeasure(0);
        return false;
    }
    const int ready = in_.run.SystemReadyState.load();
    if (ready >= 1) {
        Refuse(RefusalText(ready));
        return false;
    }
    if (in_.run.SampleLocation.load() == NO_VALUE) {
        Refuse("The Sample must be centered before measuring.");
        return false;
    }
    if (in_.wizardVisible && in_.wizardVisible()) {
        Refuse("You must close the Install/Remove Sample dialog before starting measurements");
        return false;
    }
    // A missing queue callback counts as 7 (no sample queue), which passes this guard.
    const int queue = in_.sampleQueueState ? in_.sampleQueueState() : 7;
    if (queue == 1 || queue == 4 || queue == 5) {
        Refuse(
            "You must wait until the current Sample Queue action is complete before starting a "
            "measurement.");
        return false;
    }
    if (in_.run.MeasuringState.load() > 0) {
        Refuse("A measurement is already running.");
        return false;
    }
    return StartMeasure(true);
}

// Every request field is reset here, so nothing from the previous start or a sequence command is
// carried over.
bool MeasureDialog::StartMeasure(bool interactive) {
    pauseDown_ = false;
    MeasureRequest& r = request_;
    // Continuous maps to type 0 and single to 1; UpdateDialog reads it back the same way.
    r.MeasureType = continuous ? 0 : 1;
    r.DataFlags = dataFlags;
    r.VmapFlags = vmapFlags;
    r.Interactive = 1;
    r.TestModeData.clear();
    r.Hysteresis = 0;
    r.HysteresisType = 0;
    r.FieldSweep.reset();
    r.TemperatureSweep.reset();

    const MeasureCalibration cal = in_.calibration ? in_.calibration() : MeasureCalibration{};
    // True only when the text parses and clamping left it unchanged. For example, amplitude "9"
    // with a maximum of 5 writes 5 into the request but fails, because 5 differs from 9.
    auto field = [&](const std::string& text, double lo, double hi, const char* format,
                     std::optional<Tab> tab, Field f, double& into) {
        const auto v = Validate(text, lo, hi, format, tab, f);
        if (v) into = *v;
        return v && *v == Read(text);
    };
    // Cleared before validation, so a refused start leaves the button up.
    startDown_ = false;
    // Checks short-circuit at the first bad field; later fields are not checked, and the request
    // may hold values already written.
    if (!field(amplitude, cal.minAmplitude, cal.maxAmplitude, "Incorrect Amplitude [%g to %g mm]",
               Tab::Advanced, Field::Amplitude, r.Amplitude) ||
        !field(frequency, cal.minFrequency, cal.maxFrequency, "Incorrect Frequency [%g to %g Hz]",
               Tab::Advanced, Field::Frequency, r.Frequency) ||
        !field(interval, 0, 3600, "Incorrect Interval [%g to %g sec]", Tab::Settings,
               Field::Interval, r.Interval) ||
        !field(duration, 0, 750, "Incorrect Duration [%g to %g sec]", Tab::Settings,
               Field::Duration, r.Duration))
        return false;

    r.FixedGain = 0;
    // The enum is stored as 0, 1 or 2, which UpdateDialog turns back into a Ranging with `% 3`.
    r.AutorangeMode = static_cast<double>(ranging);
    if (ranging == Ranging::Fixed) {
        // Fixed ranging needs a chosen range; an index below 0 refuses, naming `rangeText`.
        if (rangeIndex < 0) {
            Refuse("Incorrect Gain Selected " + rangeText);
            return false;
        }
        r.FixedGain = rangeIndex;
    }

    // The thresholds are validated only when touchdown centering is on; otherwise they stay 0 and
    // are passed along with the mode off.
    double dT = 0, dK = 0, dH = 0;
    if (touchdownCentering &&
        (!field(deltaTime, 0, 1440, "Invalid Delta Time [%.2f to %.2f min]", std::nullopt,
                Field::DeltaTime, dT) ||
         !field(deltaTemperature, 0, 1000, "Invalid Delta Temperature [%.2f to %.2f K]",
                std::nullopt, Field::DeltaTemperature, dK) ||
         !field(deltaField, 0, 1000000, "Invalid Delta Field [%.2f to %.2f Oe]", std::nullopt,
                Field::DeltaField, dH)))
        return false;

    const bool haveFile = in_.dataFileCurrent && in_.dataFileCurrent();
    // Only an interactive start asks about a missing data file; a non-interactive start goes on
    // and uses the default file below.
    if (interactive && !haveFile &&
        in_.boxes.ShowMessageBox(BoxLevel::Warning, "No Datafile specified, continue anyway?",
                                 BoxButtons::YesNo) != BoxAnswer::Yes)
        return false;

    // Buttons change only after every check has passed, so a refusal never leaves the parameters
    // disabled.
    parametersEnabled_ = false;
    startDown_ = true;
    // The data file and the centering settings are in place before the
    // thread is released, so its first reading sees them.
    if (!haveFile && in_.useDefaultDataFile) in_.useDefaultDataFile();
    if (in_.setAutoCentering) in_.setAutoCentering(touchdownCentering, dT, dK, dH);
    if (continuous) in_.status.ShowStatus(StatusLevel::Info, "Starting Continuous Measuring");
    if (in_.startMeasurement) in_.startMeasurement(r);
    return true;
}

// Mode 0 asks first when a sequence runs, then shows the status and cancels. Mode 3 shows the
// status and cancels without asking. Mode 2 neither shows the status nor sets CancelRequest. Any
// other mode cancels silently. Every mode that gets past the question clears pause and restores
// the buttons.
void MeasureDialog::StopMeasure(int mode) {
    if (mode == 0 && in_.sequenceRunning && in_.sequenceRunning() &&
        in_.boxes.ShowMessageBox(BoxLevel::Confirm,
                                 "A sequence is running.  Do you wish to stop measuring?",
                                 BoxButtons::YesNo) != BoxAnswer::Yes)
        return;
    if (mode == 0 || mode == 3) in_.status.ShowStatus(StatusLevel::Info, "Stopping Measuring");
    if (mode != 2) in_.control.CancelRequest = true;
    pauseDown_ = false;
    in_.control.PauseRequest = false;
    startDown_ = false;
    parametersEnabled_ = true;
}

// Pause toggles only while measuring; otherwise the button is forced up. PauseRequest mirrors the
// button.
void MeasureDialog::PressPause() {
    if (in_.run.MeasuringState.load() <= 0) {
        pauseDown_ = false;
        return;
    }
    pauseDown_ = !pauseDown_;
    in_.status.ShowStatus(StatusLevel::Info,
                          pauseDown_ ? "Pausing Measuring" : "Resuming Measuring");
    in_.control.PauseRequest = pauseDown_;
}

void MeasureDialog::ShowRunning() {
    startDown_ = true;
    parametersEnabled_ = false;
    tab_ = Tab::Settings;
}

// An invalid record changes nothing. Temperature and field are shown regardless of status, but
// moments only when fVsmStatus is 0.
void MeasureDialog::DisplayResults(const TVsmMeasurement& m) {
    if (!m.fMeasureData.fValid) return;
    temperatureText = General5(m.fMeasureData.fTemperature);
    fieldText = m.fMeasureData.fField == NO_VALUE ? "-----" : FormatFixed(m.fMeasureData.fField, 1);
    const TMeasurementResults& res = m.fMeasureResults;
    momentsValid_ = m.fMeasureData.fVsmStatus == 0;
    moment_ = res.fMoment;
    stdErr_ = res.fMStdErr;
    momentY_ = res.fMoment_ch2;
    stdErrY_ = res.fMStdErr_ch2;
    haveResults_ = true;
    ShowResults();
}

// Stored values stay in emu and are multiplied by the unit factor on each display. For example,
// 0.002 emu with factor 0.001 shows 2e-06.
void MeasureDialog::ShowResults() {
    auto scaled = [this](double v) {
        return momentsValid_ && v != NO_VALUE ? FormatGeneral(v * emuToUu_, 5)
                                              : std::string("-----");
    };
    momentText = scaled(moment_);
    stdErrText = scaled(stdErr_);
    momentYText = scaled(momentY_);
    stdErrYText = scaled(stdErrY_);
}

void MeasureDialog::SetUnits(double emuToUu, const std::string& unit) {
    emuToUu_ = emuToUu;
    unitLabel = unit;
    // Results are only redrawn once some have arrived, so the initial dashes stay.
    if (haveResults_) ShowResults();
}

void MeasureDialog::OnShow(bool twoAxis, bool touchdownKnown) {
    momentLabel = twoAxis ? "Moment X" : "Moment";
    stdErrLabel = twoAxis ? "Moment X Std. Error" : "Moment Std. Error";
    yRowsVisible = twoAxis;
    touchdownChoiceEnabled = touchdownKnown;
    // With no touchdown reference the choice is also switched off, not only disabled.
    if (!touchdownKnown) touchdownCentering = false;
}

void MeasureDialog::UpdateG() {
    const auto amp = Read(amplitude);
    const auto freq = Read(frequency);
    if (!amp || !freq) return;
    const MeasureCalibration cal = in_.calibration ? in_.calibration() : MeasureCalibration{};
    // Acceleration is amplitude in metres times ω². For example, 2 mm at 40 Hz gives ω ≈ 251.33
    // and about 126.331.
    const double omega = 2 * std::numbers::pi * *freq;
    maxAccelText = FormatFixed(*amp * 0.001 * omega * omega, 3);
    // A fixed range with index n scales the gain by 10^n; every other ranging uses a factor of 1.
    const int index = ranging == Ranging::Fixed && rangeIndex > 0 ? rangeIndex : 0;
    const double rangeFactor = std::pow(10.0, index);
    // Amplitude and frequency are floored at 0.01 and 1 so the division stays finite. For example,
    // gain 100, factor 1, 2 mm and 40 Hz give 10/100/80 = 0.00125.
    const double a = std::max(*amp, 0.01), f = std::max(*freq, 1.0);
    const double maxMoment = 10 / (cal.preampGain * rangeFactor) * cal.momentCalFactor / (a * f);
    // A zero gain, as with an empty calibration, makes the result non-finite, shown as dashes.
    maxMomentText = std::isfinite(maxMoment) ? FormatGeneral(maxMoment, 5) : "-----";
}

void MeasureDialog::UpdateAmplitude(float mm) {
    amplitude = FormatGeneral(mm);
    UpdateG();
}

void MeasureDialog::UpdateDialog(const MeasureRequest& r, bool autoCenter, double dT, double dK,
                                 double dH) {
    continuous = r.MeasureType == 0;
    touchdownCentering = autoCenter;
    dataFlags = r.DataFlags;
    vmapFlags = r.VmapFlags;
    amplitude = FormatGeneral(r.Amplitude);
    interval = FormatGeneral(r.Interval);
    duration = FormatGeneral(r.Duration);
    deltaTime = FormatGeneral(dT);
    deltaTemperature = FormatGeneral(dK);
    deltaField = FormatGeneral(dH);
    double f = r.Frequency;
    // A frequency of 0 in the command means the calibration's default frequency.
    if (f == 0 && in_.calibration) f = in_.calibration().defaultFrequency;
    frequency = FormatGeneral(f);
    // The `% 3` keeps a non-negative mode within the three Ranging values.
    ranging = static_cast<Ranging>(static_cast<int>(r.AutorangeMode) % 3);
    rangeIndex = static_cast<int>(r.FixedGain);
    // Estimates are recomputed last, after ranging and range index are set.
    UpdateG();
}

}  // namespace vsm
