/*
 * Builds the control center window: four tab pages of read-only fields, plus a diagnostic page
 * when the model asks for it, a status line view and buttons that call the model's Press members.
 * Button binds each member function and calls Refresh after it unless the view was destroyed
 * meanwhile. Refresh pulls every text, the units choice and the visibilities from the model,
 * touching a field only when its text differs. CurrentPage maps the tab index to the page that
 * help is chosen for, and closing the window only minimizes it.
 */
#include "ui/qt/ControlCenterView.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>
#include <functional>

#include "ui/ControlCenterWindow.h"
#include "ui/qt/HelpTopic.h"
#include "ui/qt/StatusLineView.h"

namespace vsm {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Read-only: each field only mirrors the model, and Refresh writes into it.
QLineEdit* Display(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

// An edit followed by its unit.
QWidget* WithUnit(QLineEdit* edit, const char* unit) {
    // The box has no parent until the form layout's addRow takes it in.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit);
    row->addWidget(new QLabel(unit, box));
    return box;
}

// Setting an unchanged text would move the cursor and the scroll position.
void SetText(QLineEdit* e, const std::string& text) {
    if (e->text() != Q(text)) e->setText(Q(text));
}

}  // namespace

ControlCenterView::ControlCenterView(ControlCenterWindow& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), tabs_(new QTabWidget(this)) {
    setObjectName("frmVsmMain");
    tabs_->addTab(InstallPage(), "Install");
    tabs_->addTab(DataFilePage(), "Data File");
    tabs_->addTab(SamplePage(), "Sample");
    tabs_->addTab(AdvancedPage(), "Advanced");
    // Checked once, at construction: the tab is there or not for the life of the view.
    if (model_.DebugTabVisible()) {
        auto* debug = new QWidget;
        debug->setObjectName("tabDebug");
        auto* layout = new QVBoxLayout(debug);
        layout->addWidget(
            new QLabel("The image-effect tools are not available in this version.", debug));
        layout->addStretch();
        tabs_->addTab(debug, "Diagnostic");
    }

    status_ = new StatusLineView(model_.Status(), this);
    // Locate is kept in a member so Refresh can hide it; Measure is never changed after
    // construction and needs none.
    locate_ = Button("btnLocate", "Locate...", &ControlCenterWindow::PressLocate);
    auto* help = new QPushButton("Help", this);
    help->setObjectName("btnHelp");
    // The lambda reads the current tab each time it is called, so the topic follows the page
    // showing at that moment.
    AddHelp(this, help, [this] { return model_.HelpTopicFor(CurrentPage()); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Status", this));
    bottom->addWidget(status_, 1);
    bottom->addWidget(locate_);
    bottom->addWidget(Button("btnMeasure", "Measure...", &ControlCenterWindow::PressMeasure));
    bottom->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(bottom);
    // The window takes its layout's size hint and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Refresh();
}

QPushButton* ControlCenterView::Button(const char* name, const char* text,
                                       void (ControlCenterWindow::*press)()) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    // The member pointer is wrapped in a std::function called with the model: for PressBrowse,
    // act(model_) runs model_.PressBrowse().
    connect(b, &QPushButton::clicked, this,
            [this, act = std::function<void(ControlCenterWindow&)>(press)] {
                // A modal dialog inside the press may outlive this view (the
                // option uninstalled meanwhile).
                const QPointer<ControlCenterView> alive(this);
                act(model_);
                if (alive) Refresh();
            });
    return b;
}

QWidget* ControlCenterView::InstallPage() {
    auto* page = new QWidget;
    page->setObjectName("tabInstall");
    install_ = new QPlainTextEdit(page);
    install_->setObjectName("txtInstall");
    install_->setReadOnly(true);
    QFont bold = install_->font();
    bold.setBold(true);
    // The chamber status is shown in the edit's own font, made bold.
    install_->setFont(bold);
    auto* wizard =
        Button("btnWizer", "Install/Remove Sample", &ControlCenterWindow::PressInstallRemove);
    wizard->setToolTip("Press for help on installing a sample");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(wizard);
    buttons->addWidget(
        Button("btnInstall", "Configure VSM System", &ControlCenterWindow::PressConfigure));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel("Chamber Status", page));
    layout->addWidget(install_);
    layout->addLayout(buttons);
    return page;
}

QWidget* ControlCenterView::DataFilePage() {
    auto* page = new QWidget;
    page->setObjectName("tabDatafile");
    path_ = Display(page, "txtPath");
    datafile_ = Display(page, "txtDatafile");
    title_ = Display(page, "txtTitle");
    auto* browse = Button("btnBrowse", "Browse...", &ControlCenterWindow::PressBrowse);
    browse->setToolTip("Press to select a new or existing datafile");
    auto* view = Button("btnView", "View", &ControlCenterWindow::PressView);
    view->setToolTip("Press to view an existing datafile");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(browse);
    buttons->addWidget(view);
    buttons->addStretch();
    auto* layout = new QFormLayout(page);
    layout->addRow("Path", path_);
    layout->addRow("File Name", datafile_);
    layout->addRow("Title", title_);
    layout->addRow(buttons);
    return page;
}

QWidget* ControlCenterView::SamplePage() {
    auto* page = new QWidget;
    page->setObjectName("tabSample");
    material_ = Display(page, "txtSampleMaterial");
    comment_ = Display(page, "txtSampleComment");
    auto* more = new QGroupBox("Additional Descriptive Comments", page);
    mass_ = Display(more, "txtSampleMass");
    volume_ = Display(more, "txtSampleVolume");
    molWt_ = Display(more, "txtSampleMW");
    size_ = Display(more, "txtSampleSize");
    shape_ = Display(more, "txtSampleShape");
    auto* moreLayout = new QFormLayout(more);
    moreLayout->addRow("Mass", WithUnit(mass_, "mg"));
    moreLayout->addRow("Volume", WithUnit(volume_, "mm3"));
    moreLayout->addRow("Molecular Weight", molWt_);
    moreLayout->addRow("Size", size_);
    moreLayout->addRow("Shape", shape_);
    auto* layout = new QFormLayout(page);
    layout->addRow("Material", material_);
    layout->addRow("Comment", comment_);
    layout->addRow(more);
    return page;
}

QWidget* ControlCenterView::AdvancedPage() {
    auto* page = new QWidget;
    page->setObjectName("tabAdvanced");
    auto* uom = new QGroupBox("Units of Measure", page);
    uom->setObjectName("selUOM");
    units_ = new QButtonGroup(uom);
    auto* uomLayout = new QVBoxLayout(uom);
    int id = 0;
    // Ids follow the list order, 0 for emu and 1 for Am2, and this is the index SelectUnits
    // receives.
    for (const char* unit : {"emu", "Am2"}) {
        auto* radio = new QRadioButton(unit, uom);
        units_->addButton(radio, id++);
        uomLayout->addWidget(radio);
    }
    // Connected here rather than through Button because the click carries the chosen index.
    connect(units_, &QButtonGroup::idClicked, this, [this](int index) {
        const QPointer<ControlCenterView> alive(this);
        model_.SelectUnits(index);
        if (alive) Refresh();
    });
    ovenDiag_ =
        Button("btnOvenDiag", "Oven Diagnostics", &ControlCenterWindow::PressOvenDiagnostics);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(uom);
    layout->addWidget(ovenDiag_);
    layout->addWidget(
        Button("btnFriction", "Motor Friction Scan", &ControlCenterWindow::PressFrictionScan));
    layout->addStretch();
    return page;
}

void ControlCenterView::Refresh() {
    setWindowTitle(Q(model_.Caption()));
    // Compared first because setPlainText resets the cursor and scroll position of the box.
    if (const QString text = Q(model_.InstallText()); install_->toPlainText() != text)
        install_->setPlainText(text);
    SetText(path_, model_.PathText());
    SetText(datafile_, model_.DatafileText());
    SetText(title_, model_.TitleText());
    const TSampleDescription s = model_.Sample();
    SetText(material_, s.sMaterial);
    SetText(comment_, s.sComment);
    SetText(mass_, s.sMass);
    SetText(volume_, s.sVolume);
    SetText(molWt_, s.sMolWt);
    SetText(size_, s.sSize);
    SetText(shape_, s.sShape);
    // Any Units value other than 1 shows emu; the blocker keeps the group's signals quiet while
    // the model's choice is shown.
    if (QAbstractButton* unit = units_->button(model_.Units() == 1 ? 1 : 0)) {
        const QSignalBlocker block(units_);
        unit->setChecked(true);
    }
    // These buttons appear and vanish with the model's flags, and the fixed-size layout then
    // refits the window.
    ovenDiag_->setVisible(model_.OvenDiagnosticsVisible());
    locate_->setVisible(model_.LocateVisible());
    // The status line view rereads its own model last.
    status_->Refresh();
}

CenterPage ControlCenterView::CurrentPage() const {
    // Indices follow the addTab order in the constructor; any index past Advanced can only be the
    // diagnostic tab.
    switch (tabs_->currentIndex()) {
        case 0:
            return CenterPage::Install;
        case 1:
            return CenterPage::Datafile;
        case 2:
            return CenterPage::Sample;
        case 3:
            return CenterPage::Advanced;
        default:
            return CenterPage::Diagnostic;
    }
}

void ControlCenterView::closeEvent(QCloseEvent* event) {
    // ignore() keeps Qt from hiding the widget, so minimizing is the only visible effect.
    event->ignore();
    showMinimized();
}

}  // namespace vsm
