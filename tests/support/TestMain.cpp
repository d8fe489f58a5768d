#include "BuildTree.h"
#include "ReservedEnvironment.h"

#include <QApplication>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>

// Each executable's offscreen platform with its screen, made by sorvel_test.
extern const char* const sorvelTestPlatform;

// Every test executable runs with a Qt application object on the offscreen platform.
int main(int argc, char** argv) {
    // First of all: no thread runs yet.
    sorvel::test::ReservedEnvironment::apply();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", sorvelTestPlatform);
    // Debug builds compile their QML as it loads: one cache in the build tree spares every later
    // start of the application (and every test window) compiling it again.
    if (qEnvironmentVariableIsEmpty("QML_DISK_CACHE_PATH"))
        qputenv("QML_DISK_CACHE_PATH", QFile::encodeName(sorvel::test::buildDirectory() + QStringLiteral("/qml-disk-cache")));
    // Windows draw as a person's window draws: Qt Quick's default backend (OpenGL through the RHI,
    // Mesa's software GL under the private X servers), the render loop Qt picks. Only the offscreen
    // platform, where no window is shown, falls back to the software renderer by itself. Mesa keeps
    // the shaders it compiled in the build tree, so only the first start compiles them.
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
