#pragma once

#include <functional>
#include <string>

#include "measure/MeasurementRecords.h"
#include "ui/ControlCenterPages.h"
#include "ui/WindowViews.h"

namespace vsm {

class DataFileChoice;
class IMessageBoxes;
class StatusLine;

// What the control center's window shows and does; the references outlive it.
struct ControlCenterWindowInputs {
    IMessageBoxes& boxes;
    const StatusLine& statusLine;
    DataFileChoice& dataFile;
    // "VSM [name]" or "VSM [No Datafile]", with the simulation prefix.
    std::function<std::string()> caption;
    // The Install page's chamber text.
    std::function<std::string()> installText;
    std::function<CenterState()> state;
    std::function<TSampleDescription()> sample;
    std::function<bool()> ovenDiagnosticsVisible;
    // "SHOW LOCATE DIALOG" and "SHOW DEBUG TAB", as the settings read now.
    std::function<bool()> locateVisible;
    std::function<bool()> debugTabVisible;
    // 0 emu, 1 Am2.
    std::function<int()> units;
    std::function<void(int index)> selectUnits;
    // Another of the option's windows (Measure...).
    std::function<void(OptionWindow)> show;
    // The current data file's path; empty when none.
    std::function<std::string()> currentDataFile;
    // The host's graph of a data file (View).
    std::function<void(const std::string& path)> displayGraph;
};

// The control center's window without its toolkit ("VSM [..]"): the pages'
// texts and the operator's buttons with their guards. A view reads the texts
// after every action and on each refresh. Host thread.
class ControlCenterWindow {
  public:
    explicit ControlCenterWindow(ControlCenterWindowInputs in) : in_(std::move(in)) {}

    std::string Caption() const { return in_.caption(); }
    const StatusLine& Status() const { return in_.statusLine; }

    // "Install" page.
    std::string InstallText() const { return in_.installText(); }
    // "Data File" page: "Path", "File Name", "Title".
    std::string PathText() const;
    std::string DatafileText() const;
    std::string TitleText() const;
    // "Sample" page.
    TSampleDescription Sample() const { return in_.sample(); }
    // "Advanced" page: "Units of Measure", 0 emu or 1 Am2.
    int Units() const { return in_.units(); }
    bool OvenDiagnosticsVisible() const { return in_.ovenDiagnosticsVisible(); }
    bool LocateVisible() const { return in_.locateVisible && in_.locateVisible(); }
    bool DebugTabVisible() const { return in_.debugTabVisible && in_.debugTabVisible(); }

    // Buttons. Each refusal or outcome is shown in a message box.
    void PressConfigure();        // "Configure VSM System"
    void PressInstallRemove();    // "Install/Remove Sample"
    void PressFrictionScan();     // "Motor Friction Scan"
    void PressOvenDiagnostics();  // "Oven Diagnostics"
    void PressBrowse();           // "Browse..."
    void PressView();             // "View"
    void PressMeasure();          // "Measure..."
    void PressLocate();           // "Locate..."
    void SelectUnits(int index);
    // "Help" on the page showing: the topic it opens.
    std::string HelpTopicFor(CenterPage page) const { return HelpTopic(page); }

  private:
    bool Refused(CenterButton button);
    void NotInThisVersion(const std::string& what);

    ControlCenterWindowInputs in_;
};

}  // namespace vsm
