/*
 * Shows message boxes for the host code on the GUI thread and maps Qt's answer to a BoxAnswer. A
 * call from another thread is posted to the application object, and that thread blocks until the
 * operator answers.
 */
#include "ui/qt/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace vsm {

int QtMessageBoxes::ShowMessageBox(int level, const std::string& text, BoxButtons buttons) {
    if (QThread::currentThread() == qApp->thread()) return ShowHere(level, text, buttons);
    int answer = BoxAnswer::Cancel;
    // BlockingQueuedConnection makes the calling thread wait, which keeps the by-reference
    // captures alive; if the call cannot be posted, answer stays Cancel.
    QMetaObject::invokeMethod(
        qApp, [&] { answer = ShowHere(level, text, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
}

int QtMessageBoxes::ShowHere(int level, const std::string& text, BoxButtons buttons) {
    QMessageBox box(parent_);
    box.setWindowTitle(BoxCaption(level));
    box.setText(QString::fromStdString(text));
    // Any level other than Error, Warning or Information gets the question icon.
    box.setIcon(level == BoxLevel::Error         ? QMessageBox::Critical
                : level == BoxLevel::Warning     ? QMessageBox::Warning
                : level == BoxLevel::Information ? QMessageBox::Information
                                                 : QMessageBox::Question);
    switch (buttons) {
        case BoxButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case BoxButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case BoxButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
    }
    switch (box.exec()) {
        case QMessageBox::Ok:
            return BoxAnswer::Ok;
        case QMessageBox::Yes:
            return BoxAnswer::Yes;
        case QMessageBox::No:
            return BoxAnswer::No;
        // Any other result, Cancel among them, becomes Cancel.
        default:
            return BoxAnswer::Cancel;
    }
}

}  // namespace vsm
