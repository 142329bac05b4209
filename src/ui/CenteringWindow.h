#pragma once

#include <functional>
#include <string>

namespace vsm {

class CenteringState;
class IMessageBoxes;
class StatusSink;
class TPositioning;
struct RunState;
struct TCoilCalibration;
struct TMotorCalibration;

// What the centering window works with; the references outlive it.
struct CenteringWindowInputs {
    RunState& run;
    TPositioning& positioning;
    CenteringState& centering;
    const TMotorCalibration& motorCal;
    const TCoilCalibration& coilCal;
    StatusSink& status;
    IMessageBoxes& boxes;
    // Shows a new sample center in the control center.
    std::function<void(double)> updateCenter = {};
    // Marks the global locate command interactive.
    std::function<void()> markInteractive = {};
    // The hourglass cursor on (true) and off.
    std::function<void(bool)> busyCursor = {};
};

// The centering window ("VSM Center Sample"): runs a centering method chosen
// by the operator and switches automatic touchdown centering on and off. Its
// operations run on the host thread, whose waits keep the host's messages
// flowing. Host thread only.
class CenteringWindow {
  public:
    enum Method { Touchdown = 1, ScanSample, SpecifyCenter, MoveSample, Home };
    // The control that gets the focus after a refused value.
    enum class Field { None, Location, DeltaTime, DeltaTemperature, DeltaField };

    static constexpr const char* kCaption = "VSM Center Sample";
    static constexpr const char* kHelpPage = "Centering_the_Sample.htm";

    explicit CenteringWindow(CenteringWindowInputs inputs);

    // --- Controls ---------------------------------------------------------------
    bool Visible() const { return visible_; }
    int MethodChosen() const { return method_; }
    // "Touchdown", "Scan Sample", "Specify Center", "Move Sample", "Home".
    static const char* MethodText(int method);
    bool LocationEnabled() const;
    const std::string& StartCaption() const { return startCaption_; }
    const std::string& LocationText() const { return location_; }
    bool AutoEnabled() const { return autoEnabled_; }
    const std::string& DeltaTimeText() const { return deltaTime_; }
    const std::string& DeltaTemperatureText() const { return deltaTemperature_; }
    const std::string& DeltaFieldText() const { return deltaField_; }
    Field Focus() const { return focus_; }

    // --- Operator actions ----------------------------------------------------------
    void Show();
    void Close() { visible_ = false; }
    void ChooseMethod(int method);
    void SetLocationText(std::string text) { location_ = std::move(text); }
    void Start();
    // "Enable" (true) or "Disable" clicked.
    void ChooseAutoCentering(bool enable);
    void SetDeltaTimeText(std::string text);
    void SetDeltaTemperatureText(std::string text);
    void SetDeltaFieldText(std::string text);

    // --- From the control center -------------------------------------------------------
    // A locate command's thresholds after the locate thread took them over:
    // shown, and "Disable" checked.
    void ShowAutoCenterSettings(double deltaTime, double deltaTemperature, double deltaField);

  private:
    void ApplyAutoCentering();
    void Refuse(const std::string& text, Field focus);
    void RunMethod(double location);

    CenteringWindowInputs in_;
    bool visible_ = false;
    int method_ = Home;
    std::string startCaption_ = "Home";
    std::string location_ = "0.0";
    bool autoEnabled_ = false;
    std::string deltaTime_ = "0";
    std::string deltaTemperature_ = "0";
    std::string deltaField_ = "0";
    Field focus_ = Field::None;
};

}  // namespace vsm
