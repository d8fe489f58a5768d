#include "SpeakerFixture.h"
#include "support/AppDriver.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/InstallCopy.h"
#include "support/PulseAudioFixture.h"
#include "support/RunDev.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sched.h>

namespace sorvel::test {
namespace {

bool listensOn(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

// Ended: no process, or a zombie waiting for its parent.
bool gone(qint64 pid) {
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).isEmpty();
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class RunCommandTest : public HomeTest {
protected:
    // A test that stops early leaves none of the run's processes behind: the script's own death
    // signal does not reach the server, the display or the application below it.
    void TearDown() override {
        if (!m_run) return;
        for (const qint64 pid : descendantsNamed(m_run->pid(), QString()))
            ::kill(pid_t(pid), SIGKILL);
    }

    // The run command's script over this build tree, without a display (so it starts its own)
    // and with the state folder of this test.
    std::unique_ptr<ChildProcess> script(quint16 port, const QString& driverSocket = {},
                                         const QString& tree = buildDirectory()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!driverSocket.isEmpty()) environment.insert(QStringLiteral("SORVEL_TEST_DRIVER"), driverSocket);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_QUICK_BACKEND"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("SORVEL_DEV_STATE"), home.path() + QStringLiteral("/run"));
        // The test models: these runs check the road, not the words.
        environment.insert(QStringLiteral("SORVEL_DEV_MODELS"), QString());
        return runDev(tree, port, environment);
    }

    // A tree laid out as `make run` builds one: the application's Info.json names the server's
    // port, the development server and its models beside it, the worker where an install keeps it.
    static void layTree(const QString& tree, quint16 port) {
        installCopy(tree, infoNaming(QUrl(QStringLiteral("http://127.0.0.1:%1/v4/api").arg(port))));
        ASSERT_TRUE(QFile::copy(binaryPath(QStringLiteral("SorvelDevServer")),
                                tree + QStringLiteral("/bin/SorvelDevServer")));
        ASSERT_TRUE(QFile::link(buildDirectory() + QStringLiteral("/share/sorvel-dev"),
                                tree + QStringLiteral("/share/sorvel-dev")));
        const QString worker = tree + QStringLiteral("/libexec/sorvel/SorvelTranscriptionWorker");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(worker).path()));
        ASSERT_TRUE(QFile::copy(buildDirectory() + QStringLiteral("/libexec/sorvel/SorvelTranscriptionWorker"),
                                worker));
    }

    // Signs a new address up on the first start's screens with the code the server printed.
    static void signUpWithThePrintedCode(AppDriver& driver, const QString& email,
                                         const std::function<QString()>& said) {
        ASSERT_TRUE(driver.isShown(QStringLiteral("consentLayer"))) << said().toStdString();
        ASSERT_TRUE(driver.signUpWithThePrintedCode(email, QStringLiteral("correct-horse"), said))
            << said().toStdString();
    }

    std::unique_ptr<ChildProcess> m_run;
};

// Every file below the folder, by its path inside it.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    return files;
}

TEST_F(RunCommandTest, TheServerRunsWhileTheApplicationDoesAndGoesWithIt) {
    const quint16 port = freePort();
    const QString tree = home.path() + QStringLiteral("/opt/sorvel");
    ASSERT_NO_FATAL_FAILURE(layTree(tree, port));
    m_run = script(port, {}, tree);
    auto& run = m_run;
    run->start();
    qint64 app = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto found = descendantsNamed(run->pid(), QStringLiteral("SorvelProto"));
            app = found.isEmpty() ? 0 : found.first();
            return app != 0 || !run->isRunning();
        },
        std::chrono::seconds(60)))
        << run->process().readAll().toStdString();
    ASSERT_NE(app, 0) << run->process().readAll().toStdString();
    EXPECT_TRUE(listensOn(port));
    const QList<qint64> servers = descendantsNamed(run->pid(), QStringLiteral("SorvelDevServer"));
    const QList<qint64> displays = descendantsNamed(run->pid(), QStringLiteral("Xvfb"));
    ASSERT_EQ(servers.size(), 1);
    EXPECT_EQ(displays.size(), 1) << "with no display the application gets a virtual one";

    QFile defaults(home.path() + QStringLiteral("/run/dev-profile/config/" SORVEL_APP_ID ".json"));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    EXPECT_TRUE(defaults.readAll().contains(
        QStringLiteral("http://127.0.0.1:%1/models/v2/whisper-large-v3-turbo/manifest.json")
            .arg(port)
            .toUtf8()));

    // Its launch checks pass: it keeps running on the virtual display.
    EXPECT_FALSE(waitUntil([&] { return gone(app); }, std::chrono::seconds(2)));

    ::kill(pid_t(app), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, std::chrono::seconds(20)));
    // A clean quit once its handler is in place, the signal's own status while it is still starting.
    const int status = run->process().exitCode();
    EXPECT_TRUE(status == 0 || status == 128 + SIGTERM)
        << "the run ends with the application's status, not " << status;
    EXPECT_TRUE(run->process().readAll().contains("run: SorvelProto talks to the development server at"));
    EXPECT_FALSE(listensOn(port)) << "the server must stop with the application";
    for (const qint64 pid : servers + displays)
        EXPECT_TRUE(waitUntil([&] { return gone(pid); }, std::chrono::seconds(5)))
            << "process " << pid << " outlived the run";
}

// What `make run` gives a user: a first start on the development server registers a new address
// with the code the server prints, reaches the working window and quits, ending the run.
TEST_F(RunCommandTest, AFirstStartRegistersWithThePrintedCodeAndQuits) {
    const quint16 port = freePort();
    const QString socket = home.path() + QStringLiteral("/driver");
    // A tree laid out as `make run` builds one: the application's Info.json names the server's port.
    const QString tree = home.path() + QStringLiteral("/opt/sorvel");
    ASSERT_NO_FATAL_FAILURE(layTree(tree, port));
    m_run = script(port, socket, tree);
    auto& run = m_run;
    run->start();
    QByteArray output;
    const auto said = [&] {
        output += run->process().readAll();
        return QString::fromUtf8(output);
    };
    ASSERT_TRUE(
        waitUntil([&] { return QFile::exists(socket) || !run->isRunning(); }, std::chrono::seconds(60)))
        << said().toStdString();
    AppDriver driver(socket);

    ASSERT_NO_FATAL_FAILURE(signUpWithThePrintedCode(driver, QStringLiteral("vera@example.ru"), said));
    // The notes folder is made in the profile's documents folder, not in the home's.
    EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/run/dev-profile/Documents/SORVEL")).isDir());
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Documents")));

    driver.quit();
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, std::chrono::seconds(20)));
    EXPECT_EQ(run->process().exitCode(), 0) << said().toStdString();
    EXPECT_FALSE(listensOn(port)) << "the server must stop with the application";
}

// The README's road as `make run` walks it: the script started from the clone's root with the build
// folder as the relative path build/app, no state folder of the tests' own, and a home with nothing
// in it. A new address signs up with the printed code, a call is recorded through the sound server
// (the user's voice on the microphone, the other's played by another program), and the record's
// transcript names both speakers in the window and in the library file, all in the run's own
// profile: nothing lands in the home folder.
//
// SORVEL_RUN_CLONE names a clone whose `make run` has built its tree: the same road then runs on
// that tree and its scripts, as a first start (the run's profile and server data go), with the
// model `make run` serves by default, the approved one, from the cache SORVEL_MODEL_CACHE names.
// It takes minutes: a person's check of the approved model, not the suite's.
TEST_F(RunCommandTest, MakeRunsRoadRecordsACallAndTranscribesItInItsOwnProfile) {
    PulseAudioFixture pulse;
    const TwoVoiceRecording::Call call = TwoVoiceRecording::call();
    const QString made = qEnvironmentVariable("SORVEL_RUN_CLONE");
    const QString clone = made.isEmpty() ? home.path() + QStringLiteral("/clone") : made;
    quint16 port = freePort();
    const QString user = home.path() + QStringLiteral("/user");
    const QString runtime = home.path() + QStringLiteral("/user-runtime");
    const QString socket = clone + QStringLiteral("/driver");
    if (made.isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(layTree(clone + QStringLiteral("/build/app"), port));
        ASSERT_TRUE(QDir().mkpath(clone + QStringLiteral("/scripts")));
        for (const QString& name : {QStringLiteral("run-dev"), QStringLiteral("run-app")})
            ASSERT_TRUE(QFile::copy(sourceDirectory() + QStringLiteral("/scripts/") + name,
                                    clone + QStringLiteral("/scripts/") + name));
    } else {
        ASSERT_FALSE(qEnvironmentVariable("SORVEL_MODEL_CACHE").isEmpty()) << "SORVEL_RUN_CLONE needs SORVEL_MODEL_CACHE";
        port = builtDevPort(clone + QStringLiteral("/build/app"));
        ASSERT_NE(port, 0) << "no development server's address in the clone's tree";
        for (const char* state : {"dev-profile", "dev-server", "dev-models"})
            QDir(clone + QStringLiteral("/build/app/") + QLatin1String(state)).removeRecursively();
    }
    for (const QString& folder : {user, runtime})
        ASSERT_TRUE(QDir().mkpath(folder));

    // A user's terminal: a home of its own, no XDG folders of a test, and the desktop's session bus
    // (without one libdbus would start a bus of its own and note it in the home folder).
    DBusBusFixture buses;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SORVEL_DEV_STATE", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("HOME"), user);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("SORVEL_TEST_DRIVER"), socket);
    if (made.isEmpty()) environment.insert(QStringLiteral("SORVEL_DEV_MODELS"), QString());
    else environment.remove(QStringLiteral("SORVEL_DEV_MODELS"));
    // As make runs the recipe's line: through bash, from the root.
    m_run = std::make_unique<ChildProcess>(
        QStringLiteral("bash"), QStringList{QStringLiteral("-c"), QStringLiteral("scripts/run-dev build/app %1").arg(port)},
        environment);
    auto& run = m_run;
    run->process().setWorkingDirectory(clone);
    run->process().setProcessChannelMode(QProcess::MergedChannels);
    run->start();
    QByteArray output;
    const auto said = [&] {
        output += run->process().readAll();
        return QString::fromUtf8(output);
    };
    // The approved model is fetched and converted first, once a cache.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(socket) || !run->isRunning(); },
                          std::chrono::seconds(made.isEmpty() ? 60 : 900)))
        << said().toStdString();
    AppDriver driver(socket);
    ASSERT_NO_FATAL_FAILURE(signUpWithThePrintedCode(driver, QStringLiteral("vera@example.ru"), said));

    // «Записать созвон»: the microphone and all the computer's sound.
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("addScreen.action.1")); },
                          std::chrono::seconds(15)));
    driver.click(QStringLiteral("addScreen.action.1"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true))
        << said().toStdString();
    pulse.feedFile(call.microphone);
    const auto other = pulse.play(call.system, {}, {"application.name=Example Meet"});
    // A margin for a loaded machine, so the last turn is in the files whole.
    spin(std::chrono::milliseconds(qint64((call.seconds + 2.0) * 1000)));
    driver.click(QStringLiteral("recordingScreen.stop"));
    pulse.stopFeeding();

    const QString profile = clone + QStringLiteral("/build/app/dev-profile");
    const auto journal = [&] {
        return readFile(profile + QStringLiteral("/state/SorvelProto/Logs/actions.log"));
    };
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("processingScreen.status"), QStringLiteral("text"),
                                       "РАСШИФРОВКА ГОТОВА", std::chrono::seconds(made.isEmpty() ? 180 : 900)))
        << "the models come from the server's mirror named in the profile's settings\n"
        << journal().toStdString();
    const int produced = driver.property(QStringLiteral("ProcessingState"), QStringLiteral("producedItem")).toInt();
    driver.click(QStringLiteral("processingScreen.open"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("currentID"), produced));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("detail.turn.0.name")); },
                          std::chrono::seconds(10)));

    // The library file of the profile holds the record's turns with the speakers' names.
    QJsonArray turns;
    for (const QJsonValue& item :
         QJsonDocument::fromJson(readFile(profile + QStringLiteral("/data/Sorvel/proto-library.json")))
             .object()
             .value(QStringLiteral("items"))
             .toArray())
        if (item.toObject().value(QStringLiteral("id")).toInt() == produced)
            turns = item.toObject().value(QStringLiteral("turns")).toArray();
    ASSERT_FALSE(turns.isEmpty()) << journal().toStdString();
    if (!made.isEmpty()) {
        std::printf("%s", said().toUtf8().constData());
        for (const QJsonValue& turn : turns)
            std::printf("  %s: %s\n", turn.toObject().value(QStringLiteral("voiceName")).toString().toUtf8().constData(),
                        turn.toObject().value(QStringLiteral("text")).toString().toUtf8().constData());
    }
    QSet<QString> speakers;
    for (const QJsonValue& turn : turns) {
        const QString name = turn.toObject().value(QStringLiteral("voiceName")).toString();
        EXPECT_FALSE(turn.toObject().value(QStringLiteral("text")).toString().trimmed().isEmpty());
        speakers.insert(name.startsWith(QStringLiteral("Собеседник ")) ? QStringLiteral("Собеседник") : name);
    }
    // The user's voice is told from the other side's by the two tracks.
    EXPECT_TRUE(speakers.contains(QStringLiteral("Ты"))) << QStringList(speakers.values()).join(", ").toStdString();
    EXPECT_TRUE(speakers.contains(QStringLiteral("Собеседник")))
        << QStringList(speakers.values()).join(", ").toStdString();
    // Each row the window built shows its turn's speaker.
    int shown = 0;
    for (int row = 0; row < turns.size() && driver.isShown(QStringLiteral("detail.turn.%1.name").arg(row)); ++row) {
        EXPECT_EQ(driver.property(QStringLiteral("detail.turn.%1").arg(row), QStringLiteral("voiceName")).toString(),
                  turns[row].toObject().value(QStringLiteral("voiceName")).toString())
            << "row " << row;
        ++shown;
    }
    EXPECT_GT(shown, 0);

    driver.quit();
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, std::chrono::seconds(20)));
    EXPECT_EQ(run->process().exitCode(), 0) << said().toStdString();
    EXPECT_TRUE(said().contains(QStringLiteral("Its profile is in %1.").arg(profile))) << said().toStdString();
    // The journal, the settings with the mirror's addresses, the data: all in the profile.
    EXPECT_TRUE(journal().contains("————— выход —————"));
    EXPECT_TRUE(readFile(profile + QStringLiteral("/config/" SORVEL_APP_ID ".json"))
                    .contains(QStringLiteral("http://127.0.0.1:%1/models/v2/").arg(port).toUtf8()));
    EXPECT_EQ(filesBelow(user), QStringList()) << "nothing is written to the home folder";
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("/Documents"))) << "the notes folder is the profile's";
}

// A copy of one of the scripts in a source root of its own, run there to its end: its output.
QString runScript(const QString& root, const QString& script, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(root);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(root + QStringLiteral("/scripts/") + script, arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    return output;
}

void copyScript(const QString& root, const QString& script) {
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/scripts")));
    ASSERT_TRUE(QFile::copy(sourceDirectory() + QStringLiteral("/scripts/") + script,
                            root + QStringLiteral("/scripts/") + script));
}

// A second run with nothing changed skips the configure step; other options, or a folder that was
// never configured, configure again; a changed CMakeLists.txt is Ninja's own to notice.
TEST_F(RunCommandTest, TheConfigureStepRunsOnlyWhenItsOptionsChanged) {
    const QString root = home.path() + QStringLiteral("/project");
    ASSERT_NO_FATAL_FAILURE(copyScript(root, QStringLiteral("configure")));
    writeFile(root + QStringLiteral("/CMakeLists.txt"),
              "cmake_minimum_required(VERSION 3.25)\nproject(Probe NONE)\nmessage(STATUS \"probe: ${PROBE}\")\n");
    const QStringList options{QStringLiteral("-DPROBE=one")};
    const QStringList build{QStringLiteral("build/app")};

    EXPECT_TRUE(runScript(root, QStringLiteral("configure"), build + options).contains(QStringLiteral("probe: one")));
    const QString again = runScript(root, QStringLiteral("configure"), build + options);
    EXPECT_TRUE(again.contains(QStringLiteral("==> configure build/app: configured already with these options")))
        << again.toStdString();
    EXPECT_FALSE(again.contains(QStringLiteral("probe:"))) << "CMake did not run";
    EXPECT_TRUE(runScript(root, QStringLiteral("configure"), build + QStringList{QStringLiteral("-DPROBE=two")})
                    .contains(QStringLiteral("probe: two")));
    QFile::remove(root + QStringLiteral("/build/app/build.ninja"));
    EXPECT_TRUE(runScript(root, QStringLiteral("configure"), build + QStringList{QStringLiteral("-DPROBE=two")})
                    .contains(QStringLiteral("probe: two")))
        << "a folder whose configuration is not whole is configured again";
}

// The package check runs once; then, until the list, the script or the package database changes,
// it checks nothing. A lock file that the npm stamp matches installs nothing either.
TEST_F(RunCommandTest, TheBootstrapChecksThePackagesOnlyWhenItsInputsChanged) {
    const QString root = home.path() + QStringLiteral("/project");
    ASSERT_NO_FATAL_FAILURE(copyScript(root, QStringLiteral("bootstrap")));
    writeFile(root + QStringLiteral("/scripts/debian-packages.txt"), "# what every machine has\ndpkg\n");
    writeFile(root + QStringLiteral("/package-lock.json"), "{}\n");
    const QByteArray lockHash =
        QCryptographicHash::hash("{}\n", QCryptographicHash::Sha256).toHex() + '\n';
    writeFile(root + QStringLiteral("/node_modules/.sorvel-lock.sha256"), lockHash);

    EXPECT_TRUE(runScript(root, QStringLiteral("bootstrap"), {})
                    .contains(QStringLiteral("==> Debian packages: checking scripts/debian-packages.txt")));
    const QString again = runScript(root, QStringLiteral("bootstrap"), {});
    EXPECT_TRUE(again.contains(QStringLiteral("==> Debian packages: all installed (nothing changed since the last check)")))
        << again.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral("==> npm packages: installed (package-lock.json unchanged)")));
    writeFile(root + QStringLiteral("/scripts/debian-packages.txt"), "dpkg\ncoreutils\n");
    EXPECT_TRUE(runScript(root, QStringLiteral("bootstrap"), {})
                    .contains(QStringLiteral("==> Debian packages: checking scripts/debian-packages.txt")))
        << "a changed list is checked again";
}

TEST_F(RunCommandTest, ATakenPortIsNamedAndNothingStarts) {
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    auto run = script(occupant.serverPort());
    run->start();
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, std::chrono::seconds(20)));
    EXPECT_EQ(run->process().exitCode(), 1);
    const QString output = QString::fromUtf8(run->process().readAll());
    EXPECT_TRUE(output.contains(QStringLiteral("port %1 on 127.0.0.1 is taken").arg(occupant.serverPort())))
        << output.toStdString();
    EXPECT_FALSE(QDir(home.path() + QStringLiteral("/run/dev-server")).exists());
}

// Fault mended: given a port other than the one its tree was built for, the script started its
// server there and said so, while the application signed up at the port its build named. It now
// refuses, naming both, and starts nothing.
TEST_F(RunCommandTest, APortTheTreeWasNotBuiltForIsRefusedAndNothingStarts) {
    const quint16 built = freePort();
    const QString tree = home.path() + QStringLiteral("/opt/sorvel");
    ASSERT_NO_FATAL_FAILURE(layTree(tree, built));
    quint16 asked = freePort();
    while (asked == built)
        asked = freePort();
    auto run = script(asked, {}, tree);
    run->start();
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, std::chrono::seconds(20)));
    EXPECT_EQ(run->process().exitCode(), 1);
    const QString output = QString::fromUtf8(run->process().readAll());
    EXPECT_TRUE(output.contains(QStringLiteral("built to talk to http://127.0.0.1:%1/v4/api, not to a development "
                                               "server on port %2")
                                    .arg(built)
                                    .arg(asked)))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("make run SORVEL_DEV_PORT=%1").arg(asked))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("talks to the development server"))) << output.toStdString();
    EXPECT_FALSE(QDir(home.path() + QStringLiteral("/run/dev-server")).exists());
    EXPECT_FALSE(listensOn(asked));
}

// Fault mended: `make test` retries a failed test once, and a test that then passed counted as
// passed, so nobody learnt it was unstable. The run's last line now names it.
TEST(TestCommand, TheRunEndsNamingEachTestThatNeededItsRetry) {
    const QString folder = QDir::tempPath() + QStringLiteral("/retried-%1").arg(QCoreApplication::applicationPid());
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/build")));
    QFile project(folder + QStringLiteral("/CMakeLists.txt"));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    // Unstable fails its first run only.
    project.write(QStringLiteral("cmake_minimum_required(VERSION 3.20)\nproject(retried NONE)\nenable_testing()\n"
                                 "add_test(NAME Unstable COMMAND sh -c \"[ -f %1/ran ] || { touch %1/ran; exit 1; }\")\n"
                                 "add_test(NAME Steady COMMAND true)\n"
                                 "add_test(NAME Steady.Too COMMAND true)\n")
                      .arg(folder)
                      .toUtf8());
    project.close();
    ChildProcess::run(QStringLiteral("cmake"), {QStringLiteral("-S"), folder, QStringLiteral("-B"), folder + QStringLiteral("/build")},
                      std::chrono::seconds(60));
    // As `make test` and `make test-sanitize` run it.
    QProcess ctest;
    ctest.setWorkingDirectory(folder + QStringLiteral("/build"));
    ctest.start(sourceDirectory() + QStringLiteral("/scripts/ctest-retried"),
                {QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("--repeat"), QStringLiteral("until-pass:2")});
    ASSERT_TRUE(ctest.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(ctest.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    EXPECT_EQ(ctest.exitCode(), 0);
    EXPECT_EQ(lines.last(), QStringLiteral("Tests that passed only on their retry: Unstable"));

    QProcess again;
    again.setWorkingDirectory(folder + QStringLiteral("/build"));
    again.start(sourceDirectory() + QStringLiteral("/scripts/ctest-retried"),
                {QStringLiteral("--repeat"), QStringLiteral("until-pass:2")});
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(again.readAllStandardOutput()).trimmed().endsWith(
        QStringLiteral("Tests that passed only on their retry: none")));
    QDir(folder).removeRecursively();

    // `make test` runs through it; `make test-sanitize` retries nothing, as a sanitizer's report
    // that shows once is a fault all the same.
    const auto commands = [](const QString& target) {
        return QString::fromUtf8(ChildProcess::run(QStringLiteral("make"), {QStringLiteral("-n"), QStringLiteral("-C"), sourceDirectory(), target}));
    };
    const QString test = commands(QStringLiteral("test"));
    EXPECT_TRUE(test.contains(QStringLiteral("/scripts/ctest-retried --output-on-failure"))) << test.toStdString();
    EXPECT_TRUE(test.contains(QStringLiteral("--repeat until-pass:2"))) << test.toStdString();
    const QString sanitized = commands(QStringLiteral("test-sanitize"));
    EXPECT_TRUE(sanitized.contains(QStringLiteral("ctest --output-on-failure"))) << sanitized.toStdString();
    EXPECT_FALSE(sanitized.contains(QStringLiteral("--repeat"))) << sanitized.toStdString();
    EXPECT_FALSE(sanitized.contains(QStringLiteral("ctest-retried"))) << sanitized.toStdString();
}

// Fault mended: `make test` builds the fuzz targets at idle priority beside the tests and waits
// for them after; on a machine that other work kept busy (stress-ng on every core) they never got
// a processor, and the command never ended. On one core: the background (in a process group of
// its own, as Ninja starts a compiler) has begun, a busy loop then holds the core, and the
// foreground ends; the background finishes; when the foreground fails, it is stopped.
TEST(TestCommand, TheIdleBuildBesideTheTestsEndsOnAMachineKeptBusy) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int core = 0;
    while (!CPU_ISSET(core, &allowed))
        ++core;
    const QString pinned = QString::number(core);
    const QString folder =
        QDir::tempPath() + QStringLiteral("/beside-idle-%1").arg(QCoreApplication::applicationPid());
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString log = folder + QStringLiteral("/log");
    const QString grouped = folder + QStringLiteral("/grouped");
    const QString go = folder + QStringLiteral("/go");
    const QString counting = QStringLiteral("python3 -c 'import os; os.setpgid(0, 0); open(\"%1\", \"w\"); "
                                            "sum(range(60000000))' && echo counted")
                                 .arg(grouped);
    for (const bool passes : {true, false}) {
        SCOPED_TRACE(passes ? "the foreground passes" : "the foreground fails");
        QFile::remove(log);
        QFile::remove(grouped);
        QFile::remove(go);
        QProcess beside;
        beside.start(
            QStringLiteral("taskset"),
            {QStringLiteral("-c"), pinned, sourceDirectory() + QStringLiteral("/scripts/beside-idle"), log,
             QStringLiteral("sh"), QStringLiteral("-c"), counting, QStringLiteral("--"), QStringLiteral("sh"),
             QStringLiteral("-c"),
             QStringLiteral("until [ -e %1 ]; do sleep 0.02; done; exit %2").arg(go).arg(passes ? 0 : 1)});
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(grouped); }, std::chrono::seconds(60)));
        // Stopped however the case ends.
        struct Hog : QProcess {
            ~Hog() override {
                kill();
                waitForFinished();
            }
        } hog;
        hog.start(QStringLiteral("taskset"), {QStringLiteral("-c"), pinned, QStringLiteral("sh"),
                                              QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        ASSERT_TRUE(hog.waitForStarted());
        QFile(go).open(QIODevice::WriteOnly);
        const bool ended = beside.waitForFinished(120000);
        if (!ended) {
            // Its exit trap stops the background too.
            beside.terminate();
            beside.waitForFinished();
        }
        ASSERT_TRUE(ended) << "still waiting for the idle background";
        EXPECT_EQ(beside.exitCode(), passes ? 0 : 1);
        QFile written(log);
        const bool counted = written.open(QIODevice::ReadOnly) && written.readAll().trimmed() == "counted";
        EXPECT_EQ(counted, passes);
    }
    QDir(folder).removeRecursively();
}

} // namespace
} // namespace sorvel::test
