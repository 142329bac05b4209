#pragma once

#include <QFileDialog>
#include <string>

namespace vsm {

// "VSM Select Data File": an existing data file to open or the name of a new
// one, so choosing an existing file does not ask to overwrite it.
class DataFileDialog : public QFileDialog {
  public:
    DataFileDialog(const std::string& folder, const std::string& name, QWidget* parent = nullptr);
    // The chosen path; empty when none.
    std::string Path() const;
};

}  // namespace vsm
