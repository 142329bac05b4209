/*
 * Sets up a save-mode dialog for .dat files that also accepts an existing file without an
 * overwrite prompt, and returns the first chosen path.
 */
#include "ui/qt/DataFileDialog.h"

namespace vsm {

DataFileDialog::DataFileDialog(const std::string& folder, const std::string& name, QWidget* parent)
    : QFileDialog(parent, "VSM Select Data File") {
    setObjectName("dlgOpenFile");
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setOption(QFileDialog::DontConfirmOverwrite);
    setNameFilter("Data files (*.dat)");
    setDefaultSuffix("dat");
    if (!folder.empty()) setDirectory(QString::fromStdString(folder));
    if (!name.empty()) selectFile(QString::fromStdString(name));
}

std::string DataFileDialog::Path() const {
    // value(0) gives an empty string when nothing was selected.
    return selectedFiles().value(0).toStdString();
}

}  // namespace vsm
