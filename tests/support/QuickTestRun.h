#pragma once

#include <QObject>
#include <QQuickStyle>
#include <QString>
#include <QtQuickTest/quicktest.h>
#include <utility>

// What every Qt Quick Test runner of ours does around its tests.
namespace sorvel::test {

// This folder as HOME, and none of the caller's XDG folders, so every path falls below it.
inline void useQuickTestHome(const QString& path) {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qunsetenv(name);
    qputenv("HOME", path.toUtf8());
}

// Components made without a shown window: the offscreen platform unless another is set, drawn by
// Qt Quick's software renderer, which needs no GL context. Windows a person sees are drawn by the
// default backend instead (the whole-application tests).
inline void useOffscreenQuick() {
    for (const auto& [name, value] : {std::pair{"QT_QPA_PLATFORM", "offscreen"}, std::pair{"QT_QUICK_BACKEND", "software"}})
        if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
}

// The tst_*.qml files of the "-input" folder (see sorvel_quick_test), made without a shown window,
// with the application's controls style.
inline int runQuickTests(int argc, char** argv, const char* name, QObject* setup) {
    useOffscreenQuick();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    return quick_test_main_with_setup(argc, argv, name, nullptr, setup);
}

} // namespace sorvel::test
