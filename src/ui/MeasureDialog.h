#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measure/MeasureRequest.h"

namespace vsm {

class IMessageBoxes;
class StatusSink;
class TVsmMeasurement;
struct MeasureControl;
struct RunState;

// What the dialog reads of the calibration (motor limits, preamplifier gain,
// the coil set's moment factor, the detection module's default frequency).
struct MeasureCalibration {
    double minAmplitude = 0, maxAmplitude = 0;  // mm
    double minFrequency = 0, maxFrequency = 0;  // Hz
    double defaultFrequency = 0;
    double preampGain = 0;
    double momentCalFactor = 0;
};

struct MeasureDialogInputs {
    RunState& run;
    IMessageBoxes& boxes;
    StatusSink& status;
    MeasureControl& control;
    std::function<MeasureCalibration()> calibration;
    std::function<bool()> wizardVisible;
    // 7: no sample queue; 1, 4 and 5: busy.
    std::function<int()> sampleQueueState;
    std::function<bool()> sequenceRunning;
    std::function<bool()> dataFileCurrent;
    std::function<void()> useDefaultDataFile;
    // Automatic-centering mode and thresholds (min, K, Oe).
    std::function<void(bool on, double dT, double dK, double dH)> setAutoCentering;
    // Hands the request to the measurement thread and releases it.
    std::function<void(const MeasureRequest&)> startMeasurement;
};

// The measure dialog ("VSM Measurement") without its window: the fields as
// texts, their validation against the limits, the Start guard chain, start,
// stop and pause, the last results and the estimates. Host thread.
class MeasureDialog {
  public:
    enum class Tab { Settings, Centering, Advanced };
    enum class Field {
        None,
        Duration,
        Interval,
        DeltaTime,
        DeltaField,
        DeltaTemperature,
        Amplitude,
        Frequency,
        Range
    };
    enum class Ranging { Fixed = 0, Always = 1, Sticky = 2 };

    explicit MeasureDialog(MeasureDialogInputs in);

    // Settings.
    bool continuous = true;
    std::string duration = "1";
    std::string interval = "0";
    // Centering.
    bool touchdownCentering = true;
    bool touchdownChoiceEnabled = true;
    std::string deltaTime = "0", deltaField = "0", deltaTemperature = "0";
    // Advanced.
    std::string amplitude = "2.0";
    std::string frequency = "40";
    Ranging ranging = Ranging::Sticky;
    int rangeIndex = -1;  // the fixed range's choice; below 0 none
    std::string rangeText;
    std::int32_t dataFlags = 7, vmapFlags = 0;
    // The choices of the frequency and range lists (calibration, range names).
    std::vector<std::string> frequencyItems, rangeItems;

    // The Start button: guard chain, then StartMeasure(true); while it reads
    // "Stop", StopMeasure(0). True when a measurement was started.
    bool PressStart();
    bool StartMeasure(bool interactive);
    void StopMeasure(int mode);
    void PressPause();
    // A sequence's run: Start down reading "Stop", parameters off, first page.
    void ShowRunning();

    void DisplayResults(const TVsmMeasurement& m);
    // "emu" (factor 1) or "Am2" (0.001); shown results are converted again.
    void SetUnits(double emuToUu, const std::string& unit);
    // Window shown: two-axis labels; no touchdown reference disables the
    // touchdown choice.
    void OnShow(bool twoAxis, bool touchdownKnown);
    // The estimates; an unreadable amplitude or frequency leaves them.
    void UpdateG();
    void UpdateAmplitude(float mm);
    // Shows a command's values (sequence runs).
    void UpdateDialog(const MeasureRequest& r, bool autoCenter, double dT, double dK, double dH);

    // Button and control state.
    bool StartDown() const { return startDown_; }
    std::string StartCaption() const { return startDown_ ? "Stop" : "Start"; }
    bool PauseDown() const { return pauseDown_; }
    std::string PauseCaption() const { return pauseDown_ ? "Resume" : "Pause"; }
    bool ParametersEnabled() const { return parametersEnabled_; }
    bool RangeComboEnabled() const { return parametersEnabled_ && ranging == Ranging::Fixed; }
    Tab SelectedTab() const { return tab_; }
    Field Focused() const { return focused_; }
    const MeasureRequest& Request() const { return request_; }

    // Results and estimates as shown.
    std::string temperatureText = "-----", fieldText = "-----";
    std::string momentText = "-----", stdErrText = "-----";
    std::string momentYText = "-----", stdErrYText = "-----";
    std::string momentLabel = "Moment", stdErrLabel = "Moment Std. Error";
    bool yRowsVisible = false;
    std::string unitLabel = "emu";
    std::string maxAccelText, maxMomentText;

  private:
    std::optional<double> Validate(const std::string& text, double lo, double hi,
                                   const char* format, std::optional<Tab> tab, Field field);
    void Refuse(const std::string& text);
    void ShowResults();

    MeasureDialogInputs in_;
    MeasureRequest request_;
    bool startDown_ = false, pauseDown_ = false, parametersEnabled_ = true;
    Tab tab_ = Tab::Settings;
    Field focused_ = Field::None;
    double emuToUu_ = 1;
    bool haveResults_ = false;
    double moment_ = 0, stdErr_ = 0, momentY_ = 0, stdErrY_ = 0;
    bool momentsValid_ = false;
};

}  // namespace vsm
