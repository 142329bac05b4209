/*
 * Carries the centering window's operator actions into the shared run state, the positioning and
 * the centering state. Start refuses while the system is not ready or a measurement runs, and
 * checks the location text for the two methods that read it. It then calls RunMethod, which
 * dispatches on the chosen method, with the busy cursor on around it. Every change to the
 * auto-centering controls re-applies the whole setting through ApplyAutoCentering. Three valid
 * thresholds switch touchdown auto mode on; a refused one shows an error box and moves the focus.
 */
#include "ui/CenteringWindow.h"

#include <cstdio>
#include <optional>

#include "config/calibration/CalibrationRecords.h"
#include "core/NoValue.h"
#include "core/RunState.h"
#include "platform/MessageBoxes.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"
#include "positioning/CenteringState.h"
#include "positioning/Positioning.h"

namespace vsm {

namespace {

// Builds a refusal text with both bounds, e.g. ("Invalid Delta Time [%.2f to %.2f min]", 0, 1440)
// gives "Invalid Delta Time [0.00 to 1440.00 min]"; snprintf cuts anything past 127 characters.
std::string Limits(const char* format, double low, double high) {
    char text[128];
    std::snprintf(text, sizeof text, format, low, high);
    return text;
}

// A number within [low, high]; nullopt otherwise.
std::optional<double> InRange(const std::string& text, double low, double high) {
    // The text is trimmed first; unparsable text and values outside the bounds both give nullopt,
    // while the bounds themselves pass, e.g. "1440" passes [0, 1440] and "1440.5" does not.
    const auto v = ParseDouble(Trim(text));
    if (!v || *v < low || *v > high) return std::nullopt;
    return v;
}

}  // namespace

CenteringWindow::CenteringWindow(CenteringWindowInputs inputs) : in_(std::move(inputs)) {}

// Any number outside Touchdown..Home gives an empty string.
const char* CenteringWindow::MethodText(int method) {
    switch (method) {
        case Touchdown:
            return "Touchdown";
        case ScanSample:
            return "Scan Sample";
        case SpecifyCenter:
            return "Specify Center";
        case MoveSample:
            return "Move Sample";
        case Home:
            return "Home";
        default:
            return "";
    }
}

// True for SpecifyCenter, MoveSample and Home, though Start reads the location text only for the
// first two.
bool CenteringWindow::LocationEnabled() const {
    return method_ == SpecifyCenter || method_ == MoveSample || method_ == Home;
}

// Re-choosing the current method refreshes the Start caption for it.
void CenteringWindow::Show() {
    visible_ = true;
    ChooseMethod(method_);
}

void CenteringWindow::ChooseMethod(int method) {
    // Numbers outside 1..5 are ignored and keep the previous method and caption; methods 1 to 3
    // read "Center", 4 "Move" and 5 "Home".
    if (method < Touchdown || method > Home) return;
    method_ = method;
    startCaption_ = method <= SpecifyCenter ? "Center" : (method == MoveSample ? "Move" : "Home");
}

void CenteringWindow::Refuse(const std::string& text, Field focus) {
    in_.boxes.ShowMessageBox(BoxLevel::Error, text, BoxButtons::Ok);
    focus_ = focus;
}

void CenteringWindow::Start() {
    // While the caption reads "Cancel", Start only raises LocateCancel and turns the busy cursor
    // off, skipping every readiness check.
    if (startCaption_ == "Cancel") {
        in_.centering.LocateCancel = true;
        if (in_.busyCursor) in_.busyCursor(false);
        return;
    }
    // A ready state of 1 or more refuses the start; ControlCenter's constructor sets it to 1, so
    // Start is refused until it drops to 0 or below.
    if (const int ready = in_.run.SystemReadyState.load(); ready >= 1) {
        in_.boxes.ShowMessageBox(BoxLevel::Warning, RefusalText(ready), BoxButtons::Ok);
        return;
    }
    if (in_.run.MeasuringState.load() > 0) {
        in_.boxes.ShowMessageBox(
            BoxLevel::Warning, "Unable to Start Locate, A Measurement is Running", BoxButtons::Ok);
        return;
    }
    // Stays 0 for the methods that do not read the location text.
    double location = 0;
    if (method_ == SpecifyCenter || method_ == MoveSample) {
        // E.g. with positions -10 to 10 mm, "12" is refused as "Invalid Center/Location [-10.000
        // to 10.000 mm]" and the focus goes to Location.
        const auto x = InRange(location_, in_.motorCal.MinPosition, in_.motorCal.MaxPosition);
        if (!x) {
            Refuse(Limits("Invalid Center/Location [%.3f to %.3f mm]", in_.motorCal.MinPosition,
                          in_.motorCal.MaxPosition),
                   Field::Location);
            return;
        }
        location = *x;
    }
    // The cancel flag is cleared first, so a cancel left from an earlier run does not stop this
    // one; RunMethod returns when the method has ended, and the cursor then goes off.
    in_.centering.LocateCancel = false;
    if (in_.busyCursor) in_.busyCursor(true);
    if (in_.markInteractive) in_.markInteractive();
    RunMethod(location);
    if (in_.busyCursor) in_.busyCursor(false);
}

void CenteringWindow::RunMethod(double location) {
    // Records a new center in the shared run state and shows it in the control center.
    auto centered = [&](double center) {
        in_.run.SampleLocation = center;
        if (in_.updateCenter) in_.updateCenter(center);
    };
    switch (method_) {
        case Touchdown: {
            // A coil calibration without a sample offset disables touchdowns; nothing moves and
            // the recorded center is kept.
            if (in_.coilCal.SampleOffset == NO_VALUE) {
                in_.status.ShowStatus(StatusLevel::Info, "Touchdowns are disabled");
                break;
            }
            in_.status.ShowStatus(StatusLevel::Info, "Centering sample by Touchdown");
            double center = NO_VALUE;
            // Only a touchdown that returns 0 records its center; otherwise SampleLocation keeps
            // its earlier value.
            if (in_.positioning.Touchdown(center) == 0) centered(center);
            break;
        }
        case ScanSample:
            in_.status.ShowStatus(StatusLevel::Warning, "Scan locate is not available");
            break;
        case SpecifyCenter:
            in_.status.ShowStatus(StatusLevel::Info,
                                  "Centering sample at " + FormatFixed(location, 2));
            // Only records the typed position as the center; no motor call is made.
            centered(location);
            break;
        case MoveSample:
            in_.status.ShowStatus(StatusLevel::Info,
                                  "Moving sample to " + FormatFixed(location, 2));
            // Moves the sample but leaves SampleLocation unchanged.
            in_.positioning.MoveToPosition(location);
            break;
        case Home: {
            in_.status.ShowStatus(StatusLevel::Info, "Homing motor");
            // QuickTravel's out value is discarded, so homing does not change the recorded center.
            double unused = NO_VALUE;
            in_.positioning.QuickTravel(unused);
            break;
        }
        default:
            break;
    }
}

void CenteringWindow::ChooseAutoCentering(bool enable) {
    // Disabling sets auto mode 0 whatever the threshold texts hold.
    autoEnabled_ = enable;
    ApplyAutoCentering();
}

void CenteringWindow::SetDeltaTimeText(std::string text) {
    // While auto-centering is enabled, each threshold edit re-checks all three values at once.
    deltaTime_ = std::move(text);
    ApplyAutoCentering();
}

void CenteringWindow::SetDeltaTemperatureText(std::string text) {
    deltaTemperature_ = std::move(text);
    ApplyAutoCentering();
}

void CenteringWindow::SetDeltaFieldText(std::string text) {
    deltaField_ = std::move(text);
    ApplyAutoCentering();
}

// Enabling always selects touchdown; a refused threshold changes nothing.
void CenteringWindow::ApplyAutoCentering() {
    // Thresholds are checked in the order time, temperature, field, and the first refused one ends
    // the call with a single error box. E.g. time "30" and temperature "-1" refuse with "[0.00 to
    // 1000.00 K]" and leave the earlier auto setting in place.
    if (!autoEnabled_) {
        in_.centering.SetAutoMode(0);
        return;
    }
    const auto time = InRange(deltaTime_, 0, 1440);
    if (!time)
        return Refuse(Limits("Invalid Delta Time [%.2f to %.2f min]", 0, 1440), Field::DeltaTime);
    const auto temperature = InRange(deltaTemperature_, 0, 1000);
    if (!temperature)
        return Refuse(Limits("Invalid Delta Temperature [%.2f to %.2f K]", 0, 1000),
                      Field::DeltaTemperature);
    const auto field = InRange(deltaField_, 0, 1000000);
    if (!field)
        return Refuse(Limits("Invalid Delta Field [%.2f to %.2f Oe]", 0, 1000000),
                      Field::DeltaField);
    // The leading 1 selects touchdown, e.g. "30", "5" and "1000" give AutoCentering{1, 30, 5,
    // 1000}.
    in_.centering.SetAuto(AutoCentering{1, *time, *temperature, *field});
}

void CenteringWindow::ShowAutoCenterSettings(double deltaTime, double deltaTemperature,
                                             double deltaField) {
    // Only fills the texts and clears the enable flag; ApplyAutoCentering is not called, so the
    // centering state keeps what the locate thread set.
    deltaTime_ = FormatGeneral(deltaTime);
    deltaTemperature_ = FormatGeneral(deltaTemperature);
    deltaField_ = FormatGeneral(deltaField);
    autoEnabled_ = false;
}

}  // namespace vsm
