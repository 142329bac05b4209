/*
 * Builds the measurement dialog's three tabs, its last-result grid and its Start and Pause
 * buttons, and keeps them in step with a MeasureDialog model. ToModel copies every control into
 * the model's fields; Refresh writes the model back into the controls, their enabled states, the
 * selected tab and the button captions. Operator edits call ToModel at once, and Start, Pause and
 * the estimate handlers then act through the model and redraw from it. Refresh blocks the signals
 * that would otherwise call ToModel halfway through and write a mix of old and new values back.
 */
#include "ui/qt/MeasureDialogView.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vsm {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// The model's list, when it is not the box's already (a refill loses the
// box's current text, which the caller sets again).
void Fill(QComboBox* box, const std::vector<std::string>& items) {
    // Equal count and equal text at each index leave the box untouched: items 10, 20 against a box
    // holding 10, 20 return early, while against a box holding only 10 the box is cleared and both
    // are added.
    bool same = box->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < box->count(); ++i) same = box->itemText(i) == Q(items[i]);
    if (same) return;
    box->clear();
    for (const auto& item : items) box->addItem(Q(item));
}

}  // namespace

MeasureDialogView::MeasureDialogView(MeasureDialog& model, QWidget* parent)
    : QDialog(parent), model_(model), tabs_(new QTabWidget(this)) {
    setWindowTitle("VSM Measurement");
    setObjectName("frmVsmMeasure");

    // Tab pages are made without a parent; addTab reparents them into the tab widget, which then
    // owns them.
    auto* settings = new QWidget;
    auto* type = new QGroupBox("Measure Type", settings);
    continuous_ = new QRadioButton("Continuous Measuring", type);
    single_ = new QRadioButton("Single Measurement", type);
    auto* typeLayout = new QVBoxLayout(type);
    typeLayout->addWidget(continuous_);
    typeLayout->addWidget(single_);
    duration_ = Edit(settings, "txtDuration");
    interval_ = Edit(settings, "txtInterval");
    auto* settingsLayout = new QFormLayout(settings);
    settingsLayout->addRow(type);
    settingsLayout->addRow("Averaging Time (sec)", duration_);
    settingsLayout->addRow("Logging Interval (sec)", interval_);
    tabs_->addTab(settings, "Settings");

    auto* centering = new QWidget;
    touchdown_ = new QRadioButton("Do Touchdown Centering at Intervals", centering);
    noCentering_ = new QRadioButton("No Automatic Centering", centering);
    dT_ = Edit(centering, "txtdT");
    dH_ = Edit(centering, "txtdH");
    dK_ = Edit(centering, "txtdK");
    auto* centeringLayout = new QFormLayout(centering);
    centeringLayout->addRow(touchdown_);
    centeringLayout->addRow(noCentering_);
    centeringLayout->addRow("Delta Time (min)", dT_);
    centeringLayout->addRow("Delta Field (Oe)", dH_);
    centeringLayout->addRow("Delta Temperature (K)", dK_);
    tabs_->addTab(centering, "Centering");

    auto* advanced = new QWidget;
    amplitude_ = Edit(advanced, "txtAmplitude");
    frequency_ = new QComboBox(advanced);
    frequency_->setObjectName("selFreq");
    // Editable, so a frequency not in the model's list can be typed; ToModel reads currentText,
    // not the index.
    frequency_->setEditable(true);
    maxAccel_ = new QLabel(advanced);
    maxMoment_ = new QLabel(advanced);
    auto* ranging = new QGroupBox("Ranging", advanced);
    sticky_ = new QRadioButton("Sticky Autorange", ranging);
    always_ = new QRadioButton("Always Autorange", ranging);
    fixed_ = new QRadioButton("Fixed Range", ranging);
    range_ = new QComboBox(ranging);
    range_->setObjectName("selARVolts");
    auto* rangingLayout = new QVBoxLayout(ranging);
    for (QWidget* w : {static_cast<QWidget*>(sticky_), static_cast<QWidget*>(always_),
                       static_cast<QWidget*>(fixed_), static_cast<QWidget*>(range_)})
        rangingLayout->addWidget(w);
    auto* advancedLayout = new QFormLayout(advanced);
    advancedLayout->addRow("Peak Amplitude (mm)", amplitude_);
    advancedLayout->addRow("Frequency (Hz)", frequency_);
    advancedLayout->addRow("Max. Accel. (m/sec\u00b2)", maxAccel_);
    advancedLayout->addRow("Max. Moment (emu)", maxMoment_);
    advancedLayout->addRow(ranging);
    tabs_->addTab(advanced, "Advanced");

    auto* last = new QGroupBox("Last Measurement", this);
    auto* grid = new QGridLayout(last);
    int row = 0;
    // Adds one name, value and unit row to the grid and returns the unit label; values show dashes
    // until Refresh sets them.
    auto addRow = [&](QLabel*& label, const QString& name, QLabel*& value, const QString& unit) {
        label = new QLabel(name, last);
        value = new QLabel("-----", last);
        auto* u = new QLabel(unit, last);
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        grid->addWidget(u, row, 2);
        ++row;
        return u;
    };
    // Temperature and Field keep fixed units and unused name labels, so their name labels land in
    // this discarded pointer.
    QLabel* ignored = nullptr;
    addRow(ignored, "Temperature", temperature_, "K");
    addRow(ignored, "Field", field_, "Oe");
    // The order of unitLabels_ matters: indexes 2 and 3 are the Y rows that Refresh hides, and all
    // four take the model's unit text.
    unitLabels_.push_back(addRow(momentLabel_, "Moment", moment_, "emu"));
    unitLabels_.push_back(addRow(stdErrLabel_, "Moment Std. Error", stdErr_, "emu"));
    unitLabels_.push_back(addRow(momentYLabel_, "Moment Y", momentY_, "emu"));
    unitLabels_.push_back(addRow(stdErrYLabel_, "Moment Y Std. Error", stdErrY_, "emu"));

    start_ = new QPushButton("Start", this);
    start_->setObjectName("btnStart");
    // Checkable so Refresh can show the model's StartDown and PauseDown as pressed states.
    start_->setCheckable(true);
    pause_ = new QPushButton("Pause", this);
    pause_->setObjectName("btnPause");
    pause_->setCheckable(true);
    auto* close = new QPushButton("Close", this);
    auto* help = new QPushButton("Help", this);
    help->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {start_, pause_, close, help}) buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(last);
    layout->addLayout(buttons);

    connect(start_, &QPushButton::clicked, this, [this] {
        // The controls go into the model first, so PressStart acts on what the operator sees, and
        // Refresh then shows the new state.
        ToModel();
        model_.PressStart();
        Refresh();
    });
    connect(pause_, &QPushButton::clicked, this, [this] {
        model_.PressPause();
        Refresh();
    });
    // Close only hides the dialog; the view and its model stay, and a later Show of QtWindowViews
    // reuses this view.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    // Recomputes the acceleration and moment estimates from the current amplitude, frequency and
    // ranging, and whether the range list can be used, without a full Refresh.
    auto estimates = [this] {
        ToModel();
        model_.UpdateG();
        maxAccel_->setText(Q(model_.maxAccelText));
        maxMoment_->setText(Q(model_.maxMomentText));
        range_->setEnabled(model_.RangeComboEnabled());
    };
    connect(amplitude_, &QLineEdit::textEdited, this, estimates);
    connect(frequency_, &QComboBox::currentTextChanged, this, estimates);
    for (QRadioButton* b : {sticky_, always_, fixed_})
        connect(b, &QRadioButton::toggled, this, estimates);
    // currentIndexChanged also fires when Fill clears or refills the list, one more reason Refresh
    // blocks the range combo.
    connect(range_, &QComboBox::currentIndexChanged, this, estimates);
    // Every change of the operator reaches the model at once: the option
    // refreshes the dialog after each status line, which must not undo it.
    for (QLineEdit* e : {duration_, interval_, dT_, dH_, dK_})
        connect(e, &QLineEdit::textEdited, this, [this] { ToModel(); });
    // textEdited and clicked fire only on operator action, so Refresh's setText and setChecked
    // calls on these controls need no blocking.
    for (QRadioButton* b : {continuous_, single_, touchdown_, noCentering_})
        connect(b, &QRadioButton::clicked, this, [this] { ToModel(); });
    // The first Refresh fills the controls and lists from the model before the dialog is ever
    // shown.
    Refresh();
}

void MeasureDialogView::ToModel() {
    model_.continuous = continuous_->isChecked();
    model_.duration = S(duration_->text());
    model_.interval = S(interval_->text());
    model_.touchdownCentering = touchdown_->isChecked();
    model_.deltaTime = S(dT_->text());
    model_.deltaField = S(dH_->text());
    model_.deltaTemperature = S(dK_->text());
    model_.amplitude = S(amplitude_->text());
    model_.frequency = S(frequency_->currentText());
    // Fixed wins over Always; with neither checked the ranging is Sticky.
    model_.ranging = fixed_->isChecked()    ? MeasureDialog::Ranging::Fixed
                     : always_->isChecked() ? MeasureDialog::Ranging::Always
                                            : MeasureDialog::Ranging::Sticky;
    // Both index and text are stored; the index is -1 when the range list is empty.
    model_.rangeIndex = range_->currentIndex();
    model_.rangeText = S(range_->currentText());
}

void MeasureDialogView::Refresh() {
    // Blocked until Refresh returns: otherwise setting these would fire estimates, whose ToModel
    // would copy partly refreshed controls into the model.
    const QSignalBlocker blockers[] = {QSignalBlocker(frequency_), QSignalBlocker(range_),
                                       QSignalBlocker(sticky_), QSignalBlocker(always_),
                                       QSignalBlocker(fixed_)};
    (model_.continuous ? continuous_ : single_)->setChecked(true);
    duration_->setText(Q(model_.duration));
    interval_->setText(Q(model_.interval));
    (model_.touchdownCentering ? touchdown_ : noCentering_)->setChecked(true);
    // Touchdown needs both the model's own flag and editable parameters, so it is left out of the
    // loop below.
    touchdown_->setEnabled(model_.touchdownChoiceEnabled && model_.ParametersEnabled());
    dT_->setText(Q(model_.deltaTime));
    dH_->setText(Q(model_.deltaField));
    dK_->setText(Q(model_.deltaTemperature));
    amplitude_->setText(Q(model_.amplitude));
    Fill(frequency_, model_.frequencyItems);
    // The text is set after Fill, since a refill clears it.
    frequency_->setCurrentText(Q(model_.frequency));
    switch (model_.ranging) {
        case MeasureDialog::Ranging::Fixed:
            fixed_->setChecked(true);
            break;
        case MeasureDialog::Ranging::Always:
            always_->setChecked(true);
            break;
        case MeasureDialog::Ranging::Sticky:
            sticky_->setChecked(true);
            break;
    }
    Fill(range_, model_.rangeItems);
    // A negative index leaves the combo's selection as Fill left it.
    if (model_.rangeIndex >= 0) range_->setCurrentIndex(model_.rangeIndex);
    const bool enabled = model_.ParametersEnabled();
    for (QWidget* w : std::initializer_list<QWidget*>{continuous_, single_, duration_, interval_,
                                                      noCentering_, dT_, dH_, dK_, amplitude_,
                                                      frequency_, sticky_, always_, fixed_})
        w->setEnabled(enabled);
    // The range combo is outside the loop and follows its own rule.
    range_->setEnabled(model_.RangeComboEnabled());
    // SelectedTab's value is used as the tab index directly, in the order the tabs were added:
    // Settings, Centering, Advanced.
    tabs_->setCurrentIndex(static_cast<int>(model_.SelectedTab()));
    maxAccel_->setText(Q(model_.maxAccelText));
    maxMoment_->setText(Q(model_.maxMomentText));
    temperature_->setText(Q(model_.temperatureText));
    field_->setText(Q(model_.fieldText));
    moment_->setText(Q(model_.momentText));
    stdErr_->setText(Q(model_.stdErrText));
    momentY_->setText(Q(model_.momentYText));
    stdErrY_->setText(Q(model_.stdErrYText));
    momentLabel_->setText(Q(model_.momentLabel));
    stdErrLabel_->setText(Q(model_.stdErrLabel));
    // The Y name, value and unit labels are hidden or shown together.
    for (QWidget* w :
         {static_cast<QWidget*>(momentYLabel_), static_cast<QWidget*>(stdErrYLabel_),
          static_cast<QWidget*>(momentY_), static_cast<QWidget*>(stdErrY_),
          static_cast<QWidget*>(unitLabels_[2]), static_cast<QWidget*>(unitLabels_[3])})
        w->setVisible(model_.yRowsVisible);
    // All four moment units share the model's one unit text.
    for (QLabel* u : unitLabels_) u->setText(Q(model_.unitLabel));
    // Pressed states and captions come from the model, so a stop made by the measuring thread
    // appears at the next Refresh.
    start_->setChecked(model_.StartDown());
    start_->setText(Q(model_.StartCaption()));
    pause_->setChecked(model_.PauseDown());
    pause_->setText(Q(model_.PauseCaption()));
}

}  // namespace vsm
