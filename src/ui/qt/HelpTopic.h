#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <string>

namespace vsm {

// No help viewer on this host: a non-blocking box tells the operator which
// topic "Help" would open.
void ShowHelpTopic(QWidget* window, const std::string& topic);

// "Help" and F1 in `window` show the topic `topic()` names at that moment.
void AddHelp(QWidget* window, QAbstractButton* button, std::function<std::string()> topic);

}  // namespace vsm
