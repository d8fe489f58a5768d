#pragma once

#include <QObject>
#include <QQuickStyle>
#include <QString>
#include <QtQuickTest/quicktest.h>

// What every Qt Quick Test runner of ours does around its tests.
namespace sorvel::test {

// This folder as HOME, and none of the caller's XDG folders, so every path falls below it.
inline void useQuickTestHome(const QString& path) {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qunsetenv(name);
    qputenv("HOME", path.toUtf8());
}

// The tst_*.qml files of the "-input" folder (see sorvel_quick_test), under the offscreen platform
// unless another is set, with the application's controls style.
inline int runQuickTests(int argc, char** argv, const char* name, QObject* setup) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    return quick_test_main_with_setup(argc, argv, name, nullptr, setup);
}

} // namespace sorvel::test
