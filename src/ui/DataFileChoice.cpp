/*
 * Chooses the measurement data file the control center uses. The constructor and Browse prefer the
 * folder stored in preferences over the base folder's "Data" subfolder. Browse either checks and
 * reads an existing file or, for a new name, collects a title and sample and creates the file.
 * Only on success does it call adopt and then Show. Show is the one place that writes the stored
 * location and the page texts.
 */
#include "ui/DataFileChoice.h"

#include <filesystem>

#include "measure/DataFileHeader.h"
#include "platform/MessageBoxes.h"
#include "platform/Preferences.h"

namespace vsm {

namespace {
std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}
std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}
}  // namespace

DataFileChoice::DataFileChoice(DataFileChoiceInputs in) : in_(std::move(in)) {
    txtPath = in_.baseFolder + "Data";
    // The stored value is a full path, so only its folder is shown.
    if (const auto stored = in_.preferences.GetString(in_.preferencesKey, in_.datafileValue))
        txtPath = FolderOf(*stored);
}

std::string DataFileChoice::CaptionPart() const {
    return "[" + (txtDatafile.empty() ? std::string("No Datafile") : txtDatafile) + "]";
}

bool DataFileChoice::Browse() {
    // A stored location still overrides this folder below, so the dialog opens where the last file
    // was.
    if (dialogFolder_.empty()) dialogFolder_ = in_.baseFolder + "Data";
    std::string folder = dialogFolder_, name;
    if (const auto stored = in_.preferences.GetString(in_.preferencesKey, in_.datafileValue)) {
        folder = FolderOf(*stored);
        name = NameOf(*stored);
    }
    const auto chosen = in_.openDialog(folder, name);
    if (!chosen) return false;
    const std::string& path = *chosen;
    bool isNew = false;
    std::string title;

    std::error_code ec;
    // A failed existence check takes the new-file branch.
    if (std::filesystem::exists(path, ec)) {
        const int check = CheckDataFile(path, in_.identification());
        if (check != DataFileCheck::Good) {
            in_.boxes.ShowMessageBox(BoxLevel::Warning,
                                     CheckDataFileText(check, path, DataFileChooser::ControlCenter),
                                     BoxButtons::Ok);
            return false;
        }
        if (in_.readHeader(path, title) != 0) {
            in_.boxes.ShowMessageBox(BoxLevel::Warning, "Unable to read Datafile: " + path,
                                     BoxButtons::Ok);
            return false;
        }
    } else {
        if (in_.boxes.ShowMessageBox(BoxLevel::Confirm,
                                     "New Datafile requires entry of sample properties",
                                     BoxButtons::OkCancel) != BoxAnswer::Ok)
            return false;
        const auto newTitle = in_.askTitle();
        if (!newTitle) return false;
        const auto sample = in_.askSample(in_.sample());
        if (!sample) return false;
        title = *newTitle;
        TSampleDescription s = *sample;
        // The title typed for the file also becomes the sample's title before the file is written.
        s.sTitle = title;
        if (in_.createDataFile(path, title, s) != 0) {
            in_.boxes.ShowMessageBox(BoxLevel::Error, "Unable to create datafile", BoxButtons::Ok);
            return false;
        }
        // The sample is stored only after the file was created, so a failed create leaves it
        // unchanged.
        in_.setSample(s);
        isNew = true;
    }
    txtTitle = title;
    in_.adopt(path, isNew);
    Show(path);
    return true;
}

void DataFileChoice::Show(const std::string& path) {
    in_.preferences.SetString(in_.preferencesKey, in_.datafileValue, path);
    txtPath = FolderOf(path);
    dialogFolder_ = txtPath;
    txtDatafile = NameOf(path);
}

}  // namespace vsm
