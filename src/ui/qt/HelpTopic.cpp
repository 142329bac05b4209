/*
 * Tells the operator, in a box over a window, that a help topic is not installed, and binds a Help
 * button and F1 to that box.
 */
#include "ui/qt/HelpTopic.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QShortcut>

namespace vsm {

void ShowHelpTopic(QWidget* window, const std::string& topic) {
    auto* box =
        new QMessageBox(QMessageBox::Information, window->windowTitle(),
                        "The help topic " + QString::fromStdString(topic) + " is not installed.",
                        QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, the box blocks only its own window, and WA_DeleteOnClose frees it
    // when it closes.
    box->open();
}

void AddHelp(QWidget* window, QAbstractButton* button, std::function<std::string()> topic) {
    // topic() runs at each press, so the topic matches the window's state at that moment.
    const auto show = [window, topic = std::move(topic)] { ShowHelpTopic(window, topic()); };
    QObject::connect(button, &QAbstractButton::clicked, window, show);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
    f1->setContext(Qt::WindowShortcut);
    QObject::connect(f1, &QShortcut::activated, window, show);
}

}  // namespace vsm
