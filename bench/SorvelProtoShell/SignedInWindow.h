#pragma once

#include "Account/IdentityServerDouble.h"
#include "support/AppDriver.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/InstallCopy.h"
#include "support/RunDev.h"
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
#include <iostream>
#include <memory>

namespace sorvel::bench {

// The real application in a home of its own on a private X server, signed in at the identity
// double (or signed up at the development server, on `make run`'s road) and driven through its
// test driver. A bench lays out the home, then starts it; whatever the application still needs
// while it quits (a sound server, a mirror) calls quit() before it goes.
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
        m_app = std::make_unique<test::ChildProcess>(binary, QStringList{}, applicationEnvironment());
        // What the application writes, kept where SORVEL_BENCH_APP_LOG names (Qt's own logs, say).
        if (qEnvironmentVariableIsSet("SORVEL_BENCH_APP_LOG")) {
            m_app->process().setProcessChannelMode(QProcess::MergedChannels);
            m_app->process().setStandardOutputFile(qEnvironmentVariable("SORVEL_BENCH_APP_LOG"));
        }
        m_app->start();
        m_pid = m_app->pid();
        driver = std::make_unique<test::AppDriver>(m_socket);
        signedIn = driver->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse"),
                                  std::chrono::seconds(60));
    }

    // As `make run` starts it instead: scripts/run-dev over a tree `make run` built, at the port its
    // build names, the development server's data and the profile in this home, the models it serves
    // by default; a new address signs up with the code the server prints.
    void startThroughRunDev(const QString& tree) {
        const QString state = m_home.path() + QStringLiteral("/run");
        m_stateHome = state + QStringLiteral("/dev-profile/state");
        QProcessEnvironment environment = applicationEnvironment();
        environment.insert(QStringLiteral("SORVEL_DEV_STATE"), state);
        // The profile's own caches, as a person's run fills them, not the bench's.
        for (const char* name : {"QML_DISK_CACHE_PATH", "MESA_SHADER_CACHE_DIR"})
            environment.remove(QLatin1String(name));
        // The real models stay in the person's cache, which run-dev would look for in this home.
        if (!environment.contains(QStringLiteral("SORVEL_MODEL_CACHE"))) {
            const QString cache = m_home.before("XDG_CACHE_HOME");
            environment.insert(QStringLiteral("SORVEL_MODEL_CACHE"),
                               (cache.isEmpty() ? m_home.before("HOME") + QStringLiteral("/.cache") : cache) +
                                   QStringLiteral("/sorvel-models"));
        }
        m_app = test::runDev(tree, test::builtDevPort(tree), environment);
        m_app->start();
        // The models are laid out before the server starts: minutes when they must be fetched first.
        if (!test::waitUntil([&] { return QFile::exists(m_socket) || !m_app->isRunning(); },
                             std::chrono::minutes(15)) ||
            !m_app->isRunning()) {
            std::cerr << said().toStdString();
            return;
        }
        const QList<qint64> window = test::descendantsNamed(m_app->pid(), QStringLiteral("SorvelProto"));
        if (window.isEmpty()) return;
        m_pid = window.first();
        driver = std::make_unique<test::AppDriver>(m_socket);
        signedIn = driver->signUpWithThePrintedCode(
            QStringLiteral("ida@example.ru"), QStringLiteral("correct-horse"), [this] { return said(); });
        // What it serves and where, as the run says it.
        for (const QString& line : said().split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("==> ")) || !signedIn) std::cerr << line.toStdString() << "\n";
    }

    void quit() {
        if (!driver) return;
        try {
            driver->quit();
            m_app->process().waitForFinished(30000);
        } catch (const std::exception&) {
        }
        driver.reset();
        // A run-dev that outlived that waits for its window, and its server waits for it.
        if (m_app->isRunning())
            for (const qint64 pid : test::descendantsNamed(m_app->pid(), QString()))
                ::kill(pid_t(pid), SIGKILL);
        if (qEnvironmentVariableIsSet("SORVEL_BENCH_APP_LOG") && !m_said.isEmpty()) {
            QFile log(qEnvironmentVariable("SORVEL_BENCH_APP_LOG"));
            if (log.open(QIODevice::WriteOnly)) log.write(said().toUtf8());
        }
    }

    // The application's own process (below run-dev's script on `make run`'s road).
    [[nodiscard]] qint64 pid() const { return m_pid; }
    // Where the application's test driver listens.
    [[nodiscard]] const QString& socketPath() const { return m_socket; }
    // Where the application keeps its journal.
    [[nodiscard]] const QString& stateHome() const { return m_stateHome; }

protected:
    test::TestHome m_home;
    test::IdentityServerDouble m_identity;
    test::XvfbDisplay m_display;
    const QString m_socket = m_home.runtimeDir() + QStringLiteral("/driver");
    std::unique_ptr<test::ChildProcess> m_app;

private:
    // On the private X server, the driver listening in this home.
    [[nodiscard]] QProcessEnvironment applicationEnvironment() const {
        QProcessEnvironment environment = test::drivenEnvironment(m_display.display(), m_socket);
        // Variables for the application alone (a profiler preloaded into it), as SORVEL_BENCH_APP_ENV
        // names them: NAME=value;NAME=value.
        for (const QString& pair : qEnvironmentVariable("SORVEL_BENCH_APP_ENV").split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (const qsizetype equals = pair.indexOf(QLatin1Char('=')); equals > 0)
                environment.insert(pair.left(equals), pair.mid(equals + 1));
        QDir().mkpath(m_home.runtimeDir());
        return environment;
    }
    // What run-dev's script and the server below it said so far.
    QString said() {
        m_said += m_app->process().readAll();
        return QString::fromUtf8(m_said);
    }

    qint64 m_pid = 0;
    QString m_stateHome = m_home.stateHome();
    QByteArray m_said;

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
