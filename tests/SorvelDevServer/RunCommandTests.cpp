#include "support/AppDriver.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/InstallCopy.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

// The processes below pid, by the name of their executable (any name when it is empty).
QList<qint64> descendantsNamed(qint64 root, const QString& name) {
    QHash<qint64, qint64> parents;
    QHash<qint64, QString> names;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2) continue;
        parents.insert(pid, fields[1].toLongLong());
        names.insert(
            pid, QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).section(QLatin1Char('/'), -1));
    }
    QList<qint64> found;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 up = it.value();
        while (up > 1 && up != root)
            up = parents.value(up, 0);
        if (up == root && (name.isEmpty() || names.value(it.key()) == name)) found.append(it.key());
    }
    return found;
}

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
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("SORVEL_DEV_STATE"), home.path() + QStringLiteral("/run"));
        auto child = std::make_unique<ChildProcess>(sourceDirectory() + QStringLiteral("/scripts/run-dev"),
                                                    QStringList{tree, QString::number(port)}, environment);
        child->process().setProcessChannelMode(QProcess::MergedChannels);
        return child;
    }

    std::unique_ptr<ChildProcess> m_run;
};

TEST_F(RunCommandTest, TheServerRunsWhileTheApplicationDoesAndGoesWithIt) {
    const quint16 port = freePort();
    m_run = script(port);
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
    installCopy(tree, infoNaming(QUrl(QStringLiteral("http://127.0.0.1:%1/v4/api").arg(port))));
    ASSERT_TRUE(QFile::copy(binaryPath(QStringLiteral("SorvelDevServer")),
                            tree + QStringLiteral("/bin/SorvelDevServer")));
    ASSERT_TRUE(QFile::link(buildDirectory() + QStringLiteral("/share/sorvel-dev"),
                            tree + QStringLiteral("/share/sorvel-dev")));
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

    ASSERT_TRUE(driver.isShown(QStringLiteral("consentLayer"))) << said().toStdString();
    driver.click(QStringLiteral("agreement"));
    driver.click(QStringLiteral("start"));
    ASSERT_TRUE(
        waitUntil([&] { return driver.isShown(QStringLiteral("signIn.email")); }, std::chrono::seconds(10)));
    ASSERT_TRUE(driver.registerThroughForm(QStringLiteral("vera@example.ru"), QStringLiteral("correct-horse")))
        << said().toStdString();

    static const QRegularExpression letter(QStringLiteral("mail to vera@example\\.ru: .* code (\\d{6})"));
    QString code;
    ASSERT_TRUE(waitUntil(
        [&] {
            code = letter.match(said()).captured(1);
            return !code.isEmpty();
        },
        std::chrono::seconds(10)))
        << "the server prints the letter's code: " << said().toStdString();
    driver.click(QStringLiteral("signIn.code"));
    // The sixth digit sends the code by itself.
    driver.type(code);
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AuthState"), QStringLiteral("phaseText"), "working"))
        << said().toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return driver.isShown(QStringLiteral("protoRoot")); }, std::chrono::seconds(10)));

    driver.quit();
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, std::chrono::seconds(20)));
    EXPECT_EQ(run->process().exitCode(), 0) << said().toStdString();
    EXPECT_FALSE(listensOn(port)) << "the server must stop with the application";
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

    // Both suites run through it.
    QFile makefile(sourceDirectory() + QStringLiteral("/Makefile"));
    ASSERT_TRUE(makefile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(makefile.readAll()).count(QStringLiteral("/scripts/ctest-retried --output-on-failure")), 2);
}

} // namespace
} // namespace sorvel::test
