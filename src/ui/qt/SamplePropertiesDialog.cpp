/*
 * A modal dialog that edits the seven descriptive texts of a TSampleDescription. The constructor
 * prefills one line edit per text from the given description and lays them out as a form with Ok
 * and Cancel, wired to accept and reject. Sample builds the result by copying the original and
 * overwriting those seven texts, so the other fields come back as they went in. The caller runs
 * the dialog and then reads Sample.
 */
#include "ui/qt/SamplePropertiesDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>

namespace vsm {

namespace {

// Each edit is parented to the dialog, so Qt deletes it with the dialog. Each also gets an object
// name, so it can be looked up by name.
QLineEdit* Edit(QWidget* parent, const char* name, const std::string& text) {
    auto* e = new QLineEdit(QString::fromStdString(text), parent);
    e->setObjectName(name);
    return e;
}

}  // namespace

SamplePropertiesDialog::SamplePropertiesDialog(const TSampleDescription& current, QWidget* parent)
    : QDialog(parent),
      current_(current),
      material_(Edit(this, "txtSampleMaterial", current.sMaterial)),
      comment_(Edit(this, "txtSampleComment", current.sComment)),
      mass_(Edit(this, "txtSampleMass", current.sMass)),
      volume_(Edit(this, "txtSampleVolume", current.sVolume)),
      molWt_(Edit(this, "txtSampleMW", current.sMolWt)),
      size_(Edit(this, "txtSampleSize", current.sSize)),
      shape_(Edit(this, "txtSampleShape", current.sShape)) {
    setWindowTitle("VSM Sample Properties");
    setObjectName("frmSampleProperties");
    material_->setMinimumWidth(300);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QFormLayout(this);
    layout->addRow("Material", material_);
    layout->addRow("Comment", comment_);
    layout->addRow("Mass (mg)", mass_);
    layout->addRow("Volume (mm3)", volume_);
    layout->addRow("Molecular Weight", molWt_);
    layout->addRow("Size", size_);
    layout->addRow("Shape", shape_);
    layout->addRow(buttons);
}

// Reads the edits as they stand, whether the dialog was accepted or not; whether to use the result
// is up to the caller.
TSampleDescription SamplePropertiesDialog::Sample() const {
    TSampleDescription s = current_;
    s.sMaterial = material_->text().toStdString();
    s.sComment = comment_->text().toStdString();
    s.sMass = mass_->text().toStdString();
    s.sVolume = volume_->text().toStdString();
    s.sMolWt = molWt_->text().toStdString();
    s.sSize = size_->text().toStdString();
    s.sShape = shape_->text().toStdString();
    return s;
}

}  // namespace vsm
