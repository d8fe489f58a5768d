#pragma once

// The real executable as an install copy of its own on a private X server, pointed at the identity
// double and driven through its test driver.

#include "../Account/IdentityServerDouble.h"
#include "../SorvelProto/JournalFiles.h"
#include "support/AppDriver.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/InstallCopy.h"
#include "support/TestHome.h"
#include "support/XvfbDisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace sorvel::test {

class WholeAppTest : public HomeTest {
protected:
    // A profile that has turned the launch splash off, so the first screen takes clicks at once;
    // the splash's own tests start from a fresh profile.
    WholeAppTest() {
        QDir().mkpath(home.configHome());
        QFile settings(home.configHome() + QStringLiteral("/company.dumo.sorvel.json"));
        if (settings.open(QIODevice::WriteOnly)) settings.write("{\"sorvel.proto.launchIntro\": false}\n");
    }

    // The application in an install tree of its own whose build names the identity double.
    QString installCopy() {
        return test::installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(identity.baseURL()));
    }

    // The install copy with the transcription worker where an install keeps it.
    QString installWithWorker() {
        const QString binary = installCopy();
        const QString worker = home.path() + QStringLiteral("/opt/sorvel/libexec/sorvel/SorvelTranscriptionWorker");
        QDir().mkpath(QFileInfo(worker).path());
        EXPECT_TRUE(QFile::copy(buildDirectory() + QStringLiteral("/libexec/sorvel/SorvelTranscriptionWorker"), worker));
        return binary;
    }

    // Starts a recording from the home page's first action and lets it run that many seconds.
    static bool record(AppDriver& driver, int seconds) {
        const QString action = QStringLiteral("addScreen.action.1");
        if (!waitUntil([&] { return driver.isShown(action); }, std::chrono::seconds(15))) return false;
        driver.click(action);
        return driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true) &&
               waitUntil(
                   [&] {
                       return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >=
                              seconds;
                   },
                   std::chrono::seconds(seconds + 15));
    }

    [[nodiscard]] QStringList journal() const {
        return withoutTimes(readLines(home.stateHome() + QStringLiteral("/SorvelProto/Logs/actions.log")));
    }

    // The X server's display, no platform of its own, and the driver's socket.
    [[nodiscard]] QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display.display());
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("SORVEL_TEST_DRIVER"), socket);
        // Never the desktop's own bus, where another test's application (or the user's) owns the name.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
        EXPECT_TRUE(QDir().mkpath(home.runtimeDir()));
        return environment;
    }

    // The session bus the application sees: none, unless a test starts one of its own.
    QString sessionBus = QStringLiteral("disabled:");
    IdentityServerDouble identity;
    XvfbDisplay display;
    const QString socket = home.runtimeDir() + QStringLiteral("/driver");
};

} // namespace sorvel::test
