/*
 * Builds the Qt window over a CenteringWindow model: radio buttons for the centering methods, a
 * location edit, the Start button and the automatic touchdown group with three delta edits. Each
 * click goes through Act, which runs the model operation, rereads the model with Refresh and moves
 * the focus to the field the model names. The location edit reaches the model on every keystroke,
 * and the delta edits when editing finishes or when automatic centering is enabled. Every close
 * reaches the model through Close.
 */
#include "ui/qt/CenteringWindowView.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/CenteringWindow.h"
#include "ui/qt/HelpTopic.h"

namespace vsm {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// An edit the operator changed keeps the text until it reaches the model,
// whatever refreshes meanwhile.
void SetText(QLineEdit* e, const std::string& text) {
    // Comparing the texts also skips a setText that would move the cursor when nothing differs.
    if (!e->isModified() && e->text() != Q(text)) e->setText(Q(text));
}

}  // namespace

CenteringWindowView::CenteringWindowView(CenteringWindow& model, QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(model),
      methods_(new QButtonGroup(this)),
      location_(Edit(this, "txtLocation")),
      start_(new QPushButton(this)) {
    setWindowTitle(CenteringWindow::kCaption);
    setObjectName("frmVsmLocate");

    auto* method = new QGroupBox("Centering Method", this);
    method->setObjectName("selMethod");
    auto* methodLayout = new QVBoxLayout(method);
    // Button ids are the method numbers from Touchdown through Home, so idClicked hands
    // ChooseMethod the method itself and Refresh finds the button to check by MethodChosen.
    for (int m = CenteringWindow::Touchdown; m <= CenteringWindow::Home; ++m) {
        auto* radio = new QRadioButton(CenteringWindow::MethodText(m), method);
        methods_->addButton(radio, m);
        methodLayout->addWidget(radio);
    }
    connect(methods_, &QButtonGroup::idClicked, this,
            [this](int m) { Act([this, m] { model_.ChooseMethod(m); }); });

    // Runs outside Act on each keystroke; clearing the modified flag at once lets Refresh show the
    // model's version of the text.
    connect(location_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.SetLocationText(text.toStdString());
        location_->setModified(false);
    });
    start_->setObjectName("btnStart");
    connect(start_, &QPushButton::clicked, this, [this] { Act([this] { model_.Start(); }); });

    auto* autoGroup = new QGroupBox("AutoTouchdown", this);
    enable_ = new QRadioButton("Enable", autoGroup);
    enable_->setObjectName("btnEnable");
    disable_ = new QRadioButton("Disable", autoGroup);
    disable_->setObjectName("btnDisable");
    deltaTime_ = Edit(autoGroup, "txtdT");
    deltaTemperature_ = Edit(autoGroup, "txtdK");
    deltaField_ = Edit(autoGroup, "txtdH");
    auto* deltas = new QGroupBox("Delta Interval", autoGroup);
    auto* deltaLayout = new QFormLayout(deltas);
    deltaLayout->addRow("min", deltaTime_);
    deltaLayout->addRow("K", deltaTemperature_);
    deltaLayout->addRow("Oe", deltaField_);
    auto* autoLayout = new QVBoxLayout(autoGroup);
    autoLayout->addWidget(enable_);
    autoLayout->addWidget(disable_);
    autoLayout->addWidget(deltas);
    // The deltas on screen are sent first, so the model already holds them when automatic
    // centering is switched on.
    connect(enable_, &QRadioButton::clicked, this, [this] {
        Act([this] {
            DeltasToModel();
            model_.ChooseAutoCentering(true);
        });
    });
    connect(disable_, &QRadioButton::clicked, this,
            [this] { Act([this] { model_.ChooseAutoCentering(false); }); });
    // editingFinished fires on Return or on loss of focus; each one sends only the deltas that
    // differ from the model.
    for (QLineEdit* e : {deltaTime_, deltaTemperature_, deltaField_})
        connect(e, &QLineEdit::editingFinished, this, [this] { Act([this] { DeltasToModel(); }); });

    auto* close = new QPushButton("Close", this);
    close->setObjectName("btnClose");
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* help = new QPushButton("Help", this);
    help->setObjectName("btnHelp");
    AddHelp(this, help, [] { return std::string(CenteringWindow::kHelpPage); });

    auto* where = new QFormLayout;
    where->addRow("Center/Location (mm)", location_);
    auto* left = new QVBoxLayout;
    left->addWidget(method);
    left->addLayout(where);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(autoGroup);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {start_, close, help}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Sets the checked method, the enable state and all the texts from the model before the first
    // showing.
    Refresh();
}

template <class Action>
void CenteringWindowView::Act(Action action) {
    // The operations wait through the host's messages: a second click then
    // would start a second operation inside the first (only a scan's Cancel
    // may act), and the option may go and take this view with it.
    if (acting_ && model_.StartCaption() != "Cancel") return Refresh();
    // Becomes null if the action destroyed this view, after which no member may be touched.
    const QPointer<CenteringWindowView> alive(this);
    // Only the outermost call clears acting_: a Cancel let through during a scan runs nested and
    // must leave the outer operation marked as running.
    const bool outer = !acting_;
    acting_ = true;
    action();
    if (!alive) return;
    if (outer) acting_ = false;
    Refresh();
    // Moves the keyboard focus to the edit the model names; None leaves the focus where it is.
    switch (model_.Focus()) {
        case CenteringWindow::Field::Location:
            location_->setFocus();
            break;
        case CenteringWindow::Field::DeltaTime:
            deltaTime_->setFocus();
            break;
        case CenteringWindow::Field::DeltaTemperature:
            deltaTemperature_->setFocus();
            break;
        case CenteringWindow::Field::DeltaField:
            deltaField_->setFocus();
            break;
        case CenteringWindow::Field::None:
            break;
    }
}

// Only changed texts: each one the model takes is checked again.
void CenteringWindowView::DeltasToModel() {
    // Clearing the modified flag lets the next Refresh replace the edit's text with the model's.
    const auto text = [](QLineEdit* e) {
        e->setModified(false);
        return e->text().toStdString();
    };
    if (text(deltaTime_) != model_.DeltaTimeText()) model_.SetDeltaTimeText(text(deltaTime_));
    if (text(deltaTemperature_) != model_.DeltaTemperatureText())
        model_.SetDeltaTemperatureText(text(deltaTemperature_));
    if (text(deltaField_) != model_.DeltaFieldText()) model_.SetDeltaFieldText(text(deltaField_));
}

void CenteringWindowView::Refresh() {
    // button() is null for a number outside the group, and then the radios stay as they were.
    if (QAbstractButton* m = methods_->button(model_.MethodChosen())) m->setChecked(true);
    location_->setEnabled(model_.LocationEnabled());
    SetText(location_, model_.LocationText());
    start_->setText(Q(model_.StartCaption()));
    (model_.AutoEnabled() ? enable_ : disable_)->setChecked(true);
    SetText(deltaTime_, model_.DeltaTimeText());
    SetText(deltaTemperature_, model_.DeltaTemperatureText());
    SetText(deltaField_, model_.DeltaFieldText());
}

void CenteringWindowView::closeEvent(QCloseEvent* event) {
    // The Close button and the title bar both come here, so the model hears of every close before
    // the widget hides.
    model_.Close();
    QWidget::closeEvent(event);
}

}  // namespace vsm
