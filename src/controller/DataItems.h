#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/SettingsFile.h"
#include "config/SystemSettings.h"
#include "core/Platform.h"

namespace vsm {

class Paths;
class Preferences;

// Controller data items: bit k of DataFlags asks for item k, stored at
// TFields index k + 1. Platform 1 has 30 items, platforms 2 and 3 have 16.
int DataItemCount(Platform platformKind);
// Caption of item k (0..29).
const std::array<const char*, 30>& DataItemCaptions();

// One check box of a chooser: its component name ("CheckBox01"), caption and
// state.
struct TCheckBox {
    std::string Name;
    std::string Caption;
    bool Checked = false;
    bool Enabled = true;
};

// The bit set of the checked boxes among the first `itemCount` of the list:
// a ten-character name ending in two digits d > 0 sets bit d - 1.
std::int32_t FlagsFromCheckboxes(const std::vector<TCheckBox>& list, int itemCount);

// The controller-item chooser of platform 1 (caption "Cryx"), without widgets.
// Host thread only.
class TfrmCryx {
  public:
    // Creation: boxes 1, 2, 3, 20 and 26 checked and locked.
    explicit TfrmCryx(Platform platformKind);

    // The window becomes active: "Help" follows the help file; with ShowDiag
    // above 0 boxes 21 to 23 show the motor diagnostics, checked.
    void OnActivate(bool helpFileKnown, std::int32_t ShowDiag);
    // Shows a flag set; returns 0. The locked boxes follow their bits too.
    int CheckboxFromDataflags(std::int32_t DataFlags);
    std::int32_t FlagsFromCheckboxes() const;
    // The operator clicks box n (1..30); false when it is locked or absent.
    bool Click(int n, bool checked);
    // "OK": the measure command's DataFlags := the chooser's flags; hide.
    void OK(std::int32_t& DataFlags);
    void Close() { Visible = false; }

    std::string Caption = "Cryx";
    std::vector<TCheckBox> CheckBoxList;  // CheckBox01 .. CheckBox30
    bool btnHelpEnabled = false;
    bool Visible = false;

  private:
    int itemCount_;
};

// The map-channel chooser of platforms 2 and 3 (caption "VSM Mapped Data"),
// without widgets. Host thread only.
class TfrmMapData {
  public:
    struct OpenDialogRequest {
        std::string Title = "Select Map File";
        std::string DefaultExt = "vmap";
        std::string Filter = "VX map files (*.vmap)|*.vmap";
        bool ReadOnly = true;
        bool FileMustExist = true;
        std::string InitialDir;
        std::string FileName;
    };
    struct Environment {
        TSystemData& data;
        const Paths& paths;
        SettingsReporter report;
        Preferences* preferences = nullptr;  // the registry stand-in; may be null
        std::string baseFolder;              // the host's base folder
        Platform platformKind = Platform::Benchex;
        // Shows the open dialog; the chosen file, nullopt when cancelled.
        std::function<std::optional<std::string>(const OpenDialogRequest&)> openDialog;
    };

    explicit TfrmMapData(Environment env);

    void OnActivate(bool helpFileKnown);
    void SelectAll();
    void UnselectAll();
    bool Click(int n, bool checked);
    // "OK": DataMapFlags of the set := the chosen channels. Returns the modal
    // result (OK).
    int OK();
    int Close() { return ModalOK; }
    void SelectMapFile();
    // Stores flags and file as the set's; shown at the next activation.
    int CheckboxFromVmapflags(std::int32_t iVmapFlags, const std::string& sVmapFile);
    std::int32_t FlagsFromCheckboxes() const;

    static constexpr int ModalOK = 1;
    static constexpr const char* RegistryKey = "SOFTWARE\\Veltrix\\VSM\\Preferences";
    // The registry value of the map file by platform.
    static const char* MapFileValueName(Platform platformKind);

    std::string Caption = "VSM Mapped Data";
    std::vector<TCheckBox> CheckBoxList;  // CheckBox01 .. CheckBox16
    std::string mapFileSelected;
    bool IsInteractive = true;
    bool btnHelpEnabled = false;
    bool Focused = false;

  private:
    int Set() const { return IsInteractive ? 0 : 1; }
    void ResetBoxes();
    void ShowDescriptions();

    Environment env_;
    int itemCount_;
};

}  // namespace vsm
