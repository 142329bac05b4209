/*
 * Shows a StatusLine model as a sunken label: the constructor draws it once, and Refresh copies
 * the caption and picks a style sheet for each colour.
 */
#include "ui/qt/StatusLineView.h"

#include "ui/StatusLine.h"

namespace vsm {

StatusLineView::StatusLineView(const StatusLine& model, QWidget* parent)
    : QLabel(parent), model_(model) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setObjectName("lblStatus");
    setMinimumWidth(360);
    Refresh();
}

// Nothing in this class calls Refresh when the model changes, so its owner must. A colour outside
// the three cases leaves the previous style sheet in place.
void StatusLineView::Refresh() {
    setText(QString::fromStdString(model_.Caption()));
    switch (model_.Colour()) {
        case StatusColour::Normal:
            setStyleSheet("QLabel { background: palette(button); color: black; }");
            break;
        case StatusColour::Warning:
            setStyleSheet("QLabel { background: yellow; color: black; }");
            break;
        case StatusColour::Error:
            setStyleSheet("QLabel { background: red; color: white; }");
            break;
    }
}

}  // namespace vsm
