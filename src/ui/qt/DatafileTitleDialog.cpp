/*
 * A modal OK/Cancel dialog with one line edit; the caller runs it and reads the typed title
 * through Title() once it is accepted.
 */
#include "ui/qt/DatafileTitleDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vsm {

DatafileTitleDialog::DatafileTitleDialog(QWidget* parent)
    : QDialog(parent), title_(new QLineEdit(this)) {
    setWindowTitle("VSM Datafile Title");
    setObjectName("frmDFtitle");
    title_->setObjectName("txtTitle");
    title_->setMinimumWidth(360);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK and Cancel end the dialog's run with Accepted or Rejected, which the caller checks before
    // reading Title().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Enter the Datafile title", this));
    layout->addWidget(title_);
    layout->addWidget(buttons);
}

std::string DatafileTitleDialog::Title() const {
    return title_->text().toStdString();
}

}  // namespace vsm
