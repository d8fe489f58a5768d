#include "support/XvfbDisplay.h"

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

// These tests run on a private X server of 1440 × 900 with the interface on xcb, as the application
// runs on an X11 desktop; listing them needs no server.
int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<sorvel::test::XvfbDisplay> display;
    if (::testing::GTEST_FLAG(list_tests)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        display = std::make_unique<sorvel::test::XvfbDisplay>(1440, 900);
        qputenv("DISPLAY", display->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_SESSION_TYPE", "x11");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
