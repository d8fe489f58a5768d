#pragma once

#include "Account/IdentityServerDouble.h"
#include "support/AppDriver.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/InstallCopy.h"
#include "support/TestHome.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <exception>
#include <memory>

namespace sorvel::bench {

// The real application in a home of its own on a private X server, signed in at the identity
// double and driven through its test driver. A bench lays out the home, then starts it; whatever
// the application still needs while it quits (a sound server, a mirror) calls quit() before it goes.
class SignedInWindow {
public:
    SignedInWindow() {
        // The launch splash off, so the first screen takes clicks at once.
        QDir().mkpath(m_home.configHome());
        QFile settings(m_home.configHome() + QStringLiteral("/company.dumo.sorvel.json"));
        if (settings.open(QIODevice::WriteOnly)) settings.write("{\"sorvel.proto.launchIntro\": false}\n");
    }
    SignedInWindow(const SignedInWindow&) = delete;
    SignedInWindow& operator=(const SignedInWindow&) = delete;
    ~SignedInWindow() { quit(); }

    // An install copy naming the identity double, with the transcription worker where an install
    // keeps it when asked; signed in once it has started.
    void start(bool withWorker) {
        const QString binary = test::installCopy(m_home.path() + QStringLiteral("/opt/sorvel"),
                                                 test::infoNaming(m_identity.baseURL()));
        if (withWorker) {
            const QString worker =
                m_home.path() + QStringLiteral("/opt/sorvel/libexec/sorvel/SorvelTranscriptionWorker");
            QDir().mkpath(QFileInfo(worker).path());
            QFile::copy(test::applicationTree() + QStringLiteral("/libexec/sorvel/SorvelTranscriptionWorker"),
                        worker);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display.display());
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("SORVEL_TEST_DRIVER"), m_socket);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        // Variables for the application alone (a profiler preloaded into it), as SORVEL_BENCH_APP_ENV
        // names them: NAME=value;NAME=value.
        for (const QString& pair : qEnvironmentVariable("SORVEL_BENCH_APP_ENV").split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (const qsizetype equals = pair.indexOf(QLatin1Char('=')); equals > 0)
                environment.insert(pair.left(equals), pair.mid(equals + 1));
        QDir().mkpath(m_home.runtimeDir());
        m_app = std::make_unique<test::ChildProcess>(binary, QStringList{}, environment);
        // What the application writes, kept where SORVEL_BENCH_APP_LOG names (Qt's own logs, say).
        if (qEnvironmentVariableIsSet("SORVEL_BENCH_APP_LOG")) {
            m_app->process().setProcessChannelMode(QProcess::MergedChannels);
            m_app->process().setStandardOutputFile(qEnvironmentVariable("SORVEL_BENCH_APP_LOG"));
        }
        m_app->start();
        driver = std::make_unique<test::AppDriver>(m_socket);
        signedIn = driver->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse"),
                                  std::chrono::seconds(60));
    }

    void quit() {
        if (!driver) return;
        try {
            driver->quit();
            m_app->process().waitForFinished(30000);
        } catch (const std::exception&) {
        }
        driver.reset();
    }

    [[nodiscard]] qint64 pid() const { return m_app->pid(); }
    // Where the application's test driver listens.
    [[nodiscard]] const QString& socketPath() const { return m_socket; }

protected:
    test::TestHome m_home;
    test::IdentityServerDouble m_identity;
    test::XvfbDisplay m_display;
    const QString m_socket = m_home.runtimeDir() + QStringLiteral("/driver");
    std::unique_ptr<test::ChildProcess> m_app;

public:
    std::unique_ptr<test::AppDriver> driver;
    bool signedIn = false;
};

// The main of a window benchmark: the bench itself shows no window (offscreen), and the
// application it starts on its private X server draws as a person's window draws, through Qt
// Quick's default backend (Mesa's software GL there), with the shaders Mesa compiled kept in the
// build tree.
inline int runWindowBenchmarks(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const auto& [name, folder] : {std::pair{"QML_DISK_CACHE_PATH", "/qml-disk-cache"},
                                       std::pair{"MESA_SHADER_CACHE_DIR", "/mesa-shader-cache"}})
        if (qEnvironmentVariableIsEmpty(name))
            qputenv(name, QFile::encodeName(test::buildDirectory() + QLatin1String(folder)));
    if (qEnvironmentVariableIsEmpty("SORVEL_UPDATE_URL"))
        qputenv("SORVEL_UPDATE_URL", "http://127.0.0.1:9/app/linux/update.json");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace sorvel::bench
