#include "BuildTree.h"
#include "ReservedEnvironment.h"

#include <QApplication>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>

// Every test executable runs with a Qt application object on the offscreen platform.
int main(int argc, char** argv) {
    // First of all: no thread runs yet.
    sorvel::test::ReservedEnvironment::apply();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Debug builds compile their QML as it loads: one cache in the build tree spares every later
    // start of the application (and every test window) compiling it again.
    if (qEnvironmentVariableIsEmpty("QML_DISK_CACHE_PATH"))
        qputenv("QML_DISK_CACHE_PATH", QFile::encodeName(sorvel::test::buildDirectory() + QStringLiteral("/qml-disk-cache")));
    // The private X servers have no graphics card: Mesa's llvmpipe would stand in for one and
    // compile every shader with LLVM at each start of the application, well over half of its
    // processor time. Qt Quick's software renderer draws the same scene for a fraction of that
    // (the offscreen platform falls back to it anyway). A test of the OpenGL path unsets it, and
    // then Mesa keeps the shaders it compiled in the build tree.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("MESA_SHADER_CACHE_DIR"))
        qputenv("MESA_SHADER_CACHE_DIR", QFile::encodeName(sorvel::test::buildDirectory() + QStringLiteral("/mesa-shader-cache")));
    // No test, nor the application a test starts, asks the update feed's real host: a closed port
    // on this machine refuses at once, and the tests that check the feed set their own.
    if (qEnvironmentVariableIsEmpty("SORVEL_UPDATE_URL"))
        qputenv("SORVEL_UPDATE_URL", "http://127.0.0.1:9/app/linux/update.json");
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
