#pragma once

// One QApplication for the test process, on the offscreen platform.

#include <QApplication>
#include <cstdlib>

namespace vsm::test {

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace vsm::test
