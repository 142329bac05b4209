/*
 * Holds two data-item choosers without widgets, each as a vector of TCheckBox, and converts
 * between a flag word and the boxes' checked states. TfrmCryx makes 30 boxes captioned from
 * kCaptions, locks five of them checked, and OK writes its flags back to the caller. TfrmMapData
 * makes 16 "Channel n" boxes. It reads and writes the flags, file and descriptions of one
 * TSystemData set, set 0 when IsInteractive and set 1 otherwise. Both turn boxes into flags with
 * the free FlagsFromCheckboxes, which takes the bit number from each box's name, so the
 * "CheckBoxNN" names made by BoxName must be kept. TfrmMapData's OnActivate must run before its
 * boxes show the set's flags, and SelectMapFile clears the set's flags and mapping before it loads
 * the chosen file.
 */
#include "controller/DataItems.h"

#include <filesystem>

#include "config/DataMap.h"
#include "platform/NumberFormat.h"
#include "platform/Preferences.h"

namespace vsm {

namespace {

// Entry k is the caption of data item k, so it matches bit k of the flags and box k + 1.
constexpr std::array<const char*, 30> kCaptions = {"General Status",
                                                   "Temperature",
                                                   "Magnetic Field",
                                                   "Cryx Position",
                                                   "Brg Ch-1 Resistance",
                                                   "Brg Ch-1 Excitation",
                                                   "Brg Ch-2 Resistance",
                                                   "Brg Ch-2 Excitation",
                                                   "Brg Ch-3 Resistance",
                                                   "Brg Ch-3 Excitation",
                                                   "Brg Ch-4 Resistance",
                                                   "Brg Ch-4 Excitation",
                                                   "Sig Ch-1 Input Voltage",
                                                   "Sig Ch-2 Input Voltage",
                                                   "Digital Inputs",
                                                   "Dr Ch-1 Current",
                                                   "Dr Ch-1 Power",
                                                   "Dr Ch-2 Current",
                                                   "Dr Ch-2 Power",
                                                   "Cryx Pressure",
                                                   "Map 20",
                                                   "Map 21",
                                                   "Map 22",
                                                   "Map 23",
                                                   "Map 24",
                                                   "Sample (K)",
                                                   "Map 26",
                                                   "Map 27",
                                                   "Map 28",
                                                   "Map 29"};

// The boxes the chooser keeps checked: items 0, 1, 2, 19 and 25.
constexpr std::array<int, 5> kFixedBoxes = {1, 2, 3, 20, 26};

// "CheckBox" has 8 characters and the number is padded to two digits, giving the 10-character
// names FlagsFromCheckboxes expects: n = 5 gives "CheckBox05". A number of 100 or more would give
// 11 characters and its box would never set a bit.
std::string BoxName(int n) {
    return std::string("CheckBox") + (n < 10 ? "0" : "") + std::to_string(n);
}

// With captionsFromItems, count must not exceed 30 because kCaptions is indexed by n - 1. New
// boxes start unchecked and enabled.
std::vector<TCheckBox> MakeBoxes(int count, bool captionsFromItems) {
    std::vector<TCheckBox> boxes;
    for (int n = 1; n <= count; ++n)
        boxes.push_back({BoxName(n),
                         captionsFromItems ? kCaptions[static_cast<std::size_t>(n - 1)]
                                           : "Channel " + std::to_string(n),
                         false, true});
    return boxes;
}

// n is 1-based. Out-of-range or disabled boxes return false and keep their state, which is how the
// locked boxes resist clicks.
bool ClickBox(std::vector<TCheckBox>& list, int n, bool checked) {
    if (n < 1 || n > static_cast<int>(list.size())) return false;
    TCheckBox& box = list[static_cast<std::size_t>(n - 1)];
    if (!box.Enabled) return false;
    box.Checked = checked;
    return true;
}

}  // namespace

// Every other value, Unknown included, gets the full 30 items.
int DataItemCount(Platform platformKind) {
    return platformKind == Platform::Benchex || platformKind == Platform::Glacient ? 16 : 30;
}

const std::array<const char*, 30>& DataItemCaptions() {
    return kCaptions;
}

// The word is built unsigned so that bit 31 (box 32) can be set without a signed shift, and it is
// cast back at the end. Only the first itemCount boxes are scanned, and a negative count scans
// none. The bit comes from the name, not the position: a checked "CheckBox03" gives d = 3, which
// sets bit 2, so 0x4.
std::int32_t FlagsFromCheckboxes(const std::vector<TCheckBox>& list, int itemCount) {
    std::uint32_t flags = 0;
    const auto count =
        std::min<std::size_t>(list.size(), static_cast<std::size_t>(std::max(0, itemCount)));
    for (std::size_t i = 0; i < count; ++i) {
        const TCheckBox& box = list[i];
        if (!box.Checked || box.Name.size() != 10) continue;
        const auto d = ParseInt(std::string_view(box.Name).substr(8));
        // Limiting d to 1..32 keeps the shift inside the 32-bit word.
        if (d && *d > 0 && *d <= 32) flags |= 1u << (*d - 1);
    }
    return static_cast<std::int32_t>(flags);
}

// ---- TfrmCryx ------------------------------------------------------------------

TfrmCryx::TfrmCryx(Platform platformKind)
    : CheckBoxList(MakeBoxes(30, true)), itemCount_(DataItemCount(platformKind)) {
    // kFixedBoxes holds 1-based box numbers. Disabling them makes ClickBox refuse to change them.
    // Boxes 20 and 26 are locked even when itemCount_ is 16, though they then lie beyond the
    // counted items.
    for (int n : kFixedBoxes) {
        TCheckBox& box = CheckBoxList[static_cast<std::size_t>(n - 1)];
        box.Checked = true;
        box.Enabled = false;
    }
}

void TfrmCryx::OnActivate(bool helpFileKnown, std::int32_t ShowDiag) {
    Visible = true;
    btnHelpEnabled = helpFileKnown;
    // Boxes 21 to 23 get diagnostic captions and are checked but stay enabled, and a later
    // activation with ShowDiag 0 does not restore their kCaptions captions.
    if (ShowDiag > 0) {
        const std::array<const char*, 3> diag = {"Motor (A)", "Heatsink (C)", "Board (C)"};
        for (std::size_t i = 0; i < diag.size(); ++i) {
            CheckBoxList[20 + i].Caption = diag[i];
            CheckBoxList[20 + i].Checked = true;
        }
    }
}

// Only the first itemCount_ boxes are set; later boxes keep their state. Enabled is not consulted,
// so locked boxes follow their bits as well. For example, DataFlags 0x5 checks boxes 1 and 3 and
// clears box 2.
int TfrmCryx::CheckboxFromDataflags(std::int32_t DataFlags) {
    const auto bits = static_cast<std::uint32_t>(DataFlags);
    for (int n = 1; n <= itemCount_; ++n)
        CheckBoxList[static_cast<std::size_t>(n - 1)].Checked = ((bits >> (n - 1)) & 1u) != 0;
    return 0;
}

std::int32_t TfrmCryx::FlagsFromCheckboxes() const {
    return vsm::FlagsFromCheckboxes(CheckBoxList, itemCount_);
}

bool TfrmCryx::Click(int n, bool checked) {
    // A box beyond itemCount_ is refused here, before ClickBox checks the list size or the lock.
    return n <= itemCount_ && ClickBox(CheckBoxList, n, checked);
}

void TfrmCryx::OK(std::int32_t& DataFlags) {
    DataFlags = FlagsFromCheckboxes();
    Visible = false;
}

// ---- TfrmMapData -----------------------------------------------------------------

const char* TfrmMapData::MapFileValueName(Platform platformKind) {
    // Only Benchex has its own value name; Glacient and Unknown share the other one.
    return platformKind == Platform::Benchex ? "VsmMapfileLocationBX" : "VsmMapfileLocation";
}

// itemCount_ is read from env_ after the move, which works because env_ is declared before
// itemCount_ and members are initialized in declaration order.
TfrmMapData::TfrmMapData(Environment env)
    : CheckBoxList(MakeBoxes(16, false)),
      env_(std::move(env)),
      itemCount_(DataItemCount(env_.platformKind)) {}

// Only the first itemCount_ boxes are unchecked and renamed; any others keep their state and
// caption.
void TfrmMapData::ResetBoxes() {
    for (int n = 1; n <= itemCount_ && n <= static_cast<int>(CheckBoxList.size()); ++n) {
        TCheckBox& box = CheckBoxList[static_cast<std::size_t>(n - 1)];
        box.Checked = false;
        box.Caption = "Channel " + std::to_string(n);
    }
}

// Nothing changes unless the set has a mapping. Then each box whose channel has a Node above 0 and
// a non-empty Description takes that description as its caption, and the others keep "Channel n".
void TfrmMapData::ShowDescriptions() {
    const auto s = static_cast<std::size_t>(Set());
    if (!env_.data.DataMapping[s]) return;
    for (std::size_t i = 0; i < CheckBoxList.size(); ++i) {
        const TDataMap& channel = env_.data.DataMap[s][i];
        if (channel.Node > 0 && !channel.Description.empty())
            CheckBoxList[i].Caption = channel.Description;
    }
}

// The order matters. ResetBoxes clears the boxes first, then the stored flags check boxes over all
// 16 bits regardless of itemCount_ (flags 0x3 checks boxes 1 and 2). The map is loaded next so
// ShowDescriptions can put the channel descriptions over the reset captions.
void TfrmMapData::OnActivate(bool helpFileKnown) {
    btnHelpEnabled = helpFileKnown;
    ResetBoxes();
    const auto flags =
        static_cast<std::uint32_t>(env_.data.DataMapFlags[static_cast<std::size_t>(Set())]);
    for (std::size_t i = 0; i < CheckBoxList.size(); ++i)
        if ((flags >> i) & 1u) CheckBoxList[i].Checked = true;
    LoadDataMap(Set(), env_.data, env_.paths, env_.report);
    ShowDescriptions();
}

void TfrmMapData::SelectAll() {
    for (int n = 1; n <= itemCount_ && n <= static_cast<int>(CheckBoxList.size()); ++n)
        CheckBoxList[static_cast<std::size_t>(n - 1)].Checked = true;
}

// UnselectAll clears every box, while SelectAll only checks the first itemCount_ boxes.
void TfrmMapData::UnselectAll() {
    for (TCheckBox& box : CheckBoxList) box.Checked = false;
}

bool TfrmMapData::Click(int n, bool checked) {
    return ClickBox(CheckBoxList, n, checked);
}

std::int32_t TfrmMapData::FlagsFromCheckboxes() const {
    return vsm::FlagsFromCheckboxes(CheckBoxList, itemCount_);
}

// Stores into the current set only and leaves the chooser's state as it is.
int TfrmMapData::OK() {
    env_.data.DataMapFlags[static_cast<std::size_t>(Set())] = FlagsFromCheckboxes();
    return ModalOK;
}

// Only the set's data is changed; the boxes show the new flags at the next OnActivate.
int TfrmMapData::CheckboxFromVmapflags(std::int32_t iVmapFlags, const std::string& sVmapFile) {
    const auto s = static_cast<std::size_t>(Set());
    env_.data.DataMapFlags[s] = iVmapFlags;
    env_.data.DataMapFile[s] = sVmapFile;
    return 0;
}

// The dialog starts from the set's current file; failing that, the remembered preference; failing
// that, baseFolder/Tessaly.
void TfrmMapData::SelectMapFile() {
    const auto s = static_cast<std::size_t>(Set());
    const char* valueName = MapFileValueName(env_.platformKind);
    std::string start = env_.data.DataMapFile[s];
    if (start.empty() && env_.preferences)
        start = env_.preferences->GetString(RegistryKey, valueName).value_or("");
    if (start.empty()) start = (std::filesystem::path(env_.baseFolder) / "Tessaly").string();
    OpenDialogRequest request;
    const std::filesystem::path startPath(start);
    // The start path is split into folder and name, so the fallback opens in baseFolder with
    // "Tessaly" as the proposed file name.
    request.InitialDir = startPath.parent_path().string();
    request.FileName = startPath.filename().string();
    // Without a dialog callback this behaves like a cancel, and the set is left unchanged.
    const auto chosen = env_.openDialog ? env_.openDialog(request) : std::nullopt;
    if (chosen) {
        mapFileSelected = *chosen;
        // The mapping flag and channel flags are cleared before LoadDataMap reads the new file, so
        // the old file's selection is not carried over.
        env_.data.DataMapping[s] = false;
        env_.data.DataMapFlags[s] = 0;
        env_.data.DataMapFile[s] = *chosen;
        LoadDataMap(Set(), env_.data, env_.paths, env_.report);
        if (env_.preferences) {
            std::string error;
            // A failure to remember the file is only reported; the new selection still stands.
            if (!env_.preferences->SetString(RegistryKey, valueName, *chosen, &error))
                env_.report.Status("Unable to remember the map file: " + error);
        }
        // Because the flags were just zeroed, the boxes are reset unchecked and only the new
        // descriptions are applied.
        ResetBoxes();
        ShowDescriptions();
    }
    // Set whether or not a file was chosen.
    Focused = true;
}

}  // namespace vsm
