/*
 * Carries out the control center's button presses through the host's callbacks. The data file
 * texts come straight from the shared DataFileChoice. Each wizard or tool button first runs the
 * refusal check and only then shows its information box. View checks that the current data file
 * exists before passing its path to the graph.
 */
#include "ui/ControlCenterWindow.h"

#include <filesystem>

#include "platform/MessageBoxes.h"
#include "ui/DataFileChoice.h"

namespace vsm {

std::string ControlCenterWindow::PathText() const {
    return in_.dataFile.txtPath;
}

std::string ControlCenterWindow::DatafileText() const {
    return in_.dataFile.txtDatafile;
}

std::string ControlCenterWindow::TitleText() const {
    return in_.dataFile.txtTitle;
}

// The state is fetched from the host on each press, so the refusal reflects the moment of the
// press. True means the caller must stop.
bool ControlCenterWindow::Refused(CenterButton button) {
    const auto refusal = ButtonRefusal(button, in_.state());
    if (refusal) in_.boxes.ShowMessageBox(BoxLevel::Warning, *refusal, BoxButtons::Ok);
    return refusal.has_value();
}

// The wizards and service tools have their logic elsewhere or not at all yet:
// the operator is told instead of a button that does nothing.
void ControlCenterWindow::NotInThisVersion(const std::string& what) {
    in_.boxes.ShowMessageBox(BoxLevel::Information, what + " is not available in this version.",
                             BoxButtons::Ok);
}

void ControlCenterWindow::PressConfigure() {
    if (!Refused(CenterButton::Configure)) NotInThisVersion("The Configure Wizard");
}

void ControlCenterWindow::PressInstallRemove() {
    if (!Refused(CenterButton::InstallRemove)) NotInThisVersion("The Install/Remove Wizard");
}

void ControlCenterWindow::PressFrictionScan() {
    if (!Refused(CenterButton::FrictionScan)) NotInThisVersion("The Motor Friction Scan");
}

void ControlCenterWindow::PressOvenDiagnostics() {
    if (!Refused(CenterButton::OvenDiagnostics)) NotInThisVersion("Oven Diagnostics");
}

void ControlCenterWindow::PressBrowse() {
    in_.dataFile.Browse();
}

void ControlCenterWindow::PressView() {
    const std::string path = in_.currentDataFile();
    std::error_code ec;
    // The error-code overload keeps exists from throwing, so a path that cannot be checked counts
    // as missing.
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        in_.boxes.ShowMessageBox(BoxLevel::Information, "The Measurement Data File is empty.",
                                 BoxButtons::Ok);
        return;
    }
    in_.displayGraph(path);
}

void ControlCenterWindow::PressMeasure() {
    in_.show(OptionWindow::Measure);
}

// Locate skips the refusal check, so it answers even while measuring or not ready.
void ControlCenterWindow::PressLocate() {
    NotInThisVersion("The Locate window");
}

void ControlCenterWindow::SelectUnits(int index) {
    in_.selectUnits(index);
}

}  // namespace vsm
