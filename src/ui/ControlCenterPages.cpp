/*
 * Sets the control center's constants for each platform, decides whether a button press is refused
 * and with what text, maps each page to its help topic, and switches the moment units.
 * PlatformConstantsFor starts from the struct's defaults, overrides a few numbers for Benchex or
 * Glacient, and copies the data file identity. SelectUnits writes through the references in
 * UnitsSwitch, tells the measure window, and asks whether to store the choice unless the header
 * drove it.
 */
#include "ui/ControlCenterPages.h"

#include "core/RunState.h"
#include "measure/DataFileFormat.h"
#include "platform/MessageBoxes.h"

namespace vsm {

// Only Benchex and Glacient change the numeric defaults. Benchex narrows the ±160000 Oe range to
// ±30000 Oe at 300 Oe/s and uses a 1 s overhead.
PlatformConstants PlatformConstantsFor(Platform p) {
    PlatformConstants c;
    const bool benchex = p == Platform::Benchex;
    if (benchex) {
        c.fieldApproach = 0;
        c.persistentMode = 1;
        c.forcPointOverhead = 1;
        c.defaultFieldRate = 300;
        c.highestField = 30000;
        c.lowestField = -30000;
    } else if (p == Platform::Glacient) {
        c.forcPointOverhead = 3;
    }
    const TDataFileIdentity id = DataFileIdentity(p);
    c.applicationName = id.applicationName;
    c.oneAxisId = id.oneAxisId;
    c.twoAxisId = id.twoAxisId;
    c.mapColumnCount = id.mapColumnCount;
    // Benchex reads its file locations from preferences values of their own, so a choice made on
    // one platform does not move the other's.
    c.datafileValue = benchex ? "DatafileLocationBX" : "DatafileLocation";
    c.mapfileValue = benchex ? "VsmMapfileLocationBX" : "VsmMapfileLocation";
    c.defaultDataFlags = DefaultDataFlags(p);
    return c;
}

std::optional<std::string> ButtonRefusal(CenterButton button, const CenterState& s) {
    // A ready state of 1 or more refuses every button before any button-specific check, so its
    // text wins over the measuring messages.
    if (s.systemReadyState >= 1) return std::string(RefusalText(s.systemReadyState));
    if (button == CenterButton::Configure && s.measuring)
        return "Measuring is in process, you must stop measuring before running the Configure "
               "Wizard";
    // Friction scan and oven diagnostics are refused only by the ready state.
    if (button != CenterButton::InstallRemove) return std::nullopt;
    if (s.measuring)
        return "Measuring is in process, you must stop measuring before running the "
               "Install/Remove Wizard";
    if (s.sequenceRunning)
        return "The VSM Install Wizard cannot be started while a Sequence is running.";
    const int q = s.sampleQueueState;
    if (q == 1 || q == 4 || q == 5)
        return "Wait until the current Sample Queue action is complete before running the "
               "Install/Remove Wizard.";
    return std::nullopt;
}

std::string HelpTopic(CenterPage page) {
    switch (page) {
        case CenterPage::Install:
            return "Control_Center_Tabs.htm#Install_tab";
        case CenterPage::Datafile:
            return "Control_Center_Tabs.htm#Data_File_tab";
        case CenterPage::Advanced:
            return "Control_Center_Tabs.htm#Advanced_tab";
        case CenterPage::Sample:
            return "Control_Center_Tabs.htm#Sample_tab";
        default:
            return "VSM_Control_Center.htm";
    }
}

void SelectUnits(UnitsSwitch& s, int index, bool fromHeader) {
    // Picking the current index returns at once, so the measure window is not told and no question
    // is asked.
    if (index == s.uuUnits) return;
    s.uuUnits = index == 1 ? 1 : 0;
    s.emuToUu = s.uuUnits == 1 ? 0.001 : 1.0;
    const std::string unit = s.uuUnits == 1 ? "Am2" : "emu";
    if (s.showUnits) s.showUnits(s.emuToUu, unit);
    if (fromHeader) return;
    if (s.boxes.ShowMessageBox(BoxLevel::Warning, "Make " + unit + " the default units of measure?",
                               BoxButtons::YesNo) == BoxAnswer::Yes &&
        s.writeSetting)
        s.writeSetting(s.uuUnits);
}

}  // namespace vsm
